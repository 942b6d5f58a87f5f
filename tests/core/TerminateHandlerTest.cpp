#include <gtest/gtest.h>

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

// The program's own handler, in place of the C++ runtime's, still says what went wrong.
TEST(TerminateHandlerTest, SaysWhatWasThrownAndAborts)
{
    EXPECT_DEATH(terminateWhileHandling(), "^terminate called after throwing an instance of 'St13runtime_error'\n"
                                           "  what\\(\\):  the maze fell in\n");
    EXPECT_DEATH(std::terminate(), "^terminate called without an active exception\n");
}

} // namespace
