#include <gtest/gtest.h>

#include <csignal>
#include <exception>
#include <stdexcept>

namespace {

[[noreturn]] void terminateWhileHandling()
{
    try {
        throw std::runtime_error("the maze fell in");
    } catch (...) {
        std::terminate();
    }
}

// An exception whose words end the program while the handler asks for them.
class Collapsing : public std::exception {
public:
    [[nodiscard]] const char* what() const noexcept override { std::terminate(); }
};

// An abort, as the runtime's own handler ends: a signal that leaves a core to look at, not a
// status that passes for an ordinary failure.
#ifdef _WIN32
const auto aborted = ::testing::ExitedWithCode(3); // abort's status there
#else
const auto aborted = ::testing::KilledBySignal(SIGABRT);
#endif

// The program's own handler, in place of the C++ runtime's, still says what went wrong.
TEST(TerminateHandlerTest, SaysWhatWasThrownAndAborts)
{
    EXPECT_EXIT(terminateWhileHandling(), aborted,
                "^terminate called after throwing an instance of 'St13runtime_error'\n"
                "  what\\(\\):  the maze fell in\n");
    EXPECT_EXIT(std::terminate(), aborted, "^terminate called without an active exception\n");
}

// Terminate called again while the handler is at work (here by the words of what was thrown)
// says so and aborts too, rather than running the handler again.
TEST(TerminateHandlerTest, CalledAgainWhileAtWorkAborts)
{
    EXPECT_EXIT(
        {
            try {
                throw Collapsing();
            } catch (...) {
                std::terminate();
            }
        },
        aborted, "^terminate called recursively\n$");
}

} // namespace
