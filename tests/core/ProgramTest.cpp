// The whole program: in-process through runGame, and the built executable through a pipe.
#include "core/Game.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Support.h"

namespace {

class ProgramTest : public GameTest {};

// Input that ends at several points of a session: the program stops at once with one line end.
TEST_F(ProgramTest, EndOfInputEndsTheProgramAtAnyRead)
{
    struct Case {
        std::string_view where;
        std::string typed;
        std::string_view lastWords;
    };
    const Case cases[] = {
        {"at the banner's pause", "", "Press enter to continue\r\n"},
        {"at the name prompt", lines({""}), "Hello. Please enter your name : \r\n"},
        {"at the first menu", lines({"", "Ann", ""}), "Enter your choice then press enter : \r\n"},
        {"in a turn", lines({"", "Ann", "", "n"}), "Enter your choice then press enter : \r\n"},
        {"at the welcome's pause", lines({"", "Ann"}), "Enjoy the game.\r\nPress enter to continue\r\n\r\n"},
        // The food two rooms east of (0,3) asks for Enter.
        {"at a pause in the game", lines({"", "Ann", "", "n", "n", "n", "n", "e", "e", "p"}),
         "You now have 12 life points\r\nPress enter to continue\r\n"},
        {"in the middle of a line", lines({"", "Ann", "", "n"}) + "e", "Enter your choice then press enter : \r\n"},
    };
    for (const Case& c : cases) {
        game = GameState{};
        input(c.typed);
        draws({2, 5, 0, 1, 1, 0, 0, 0, 0, 0});
        EXPECT_EQ(runGame(), 0) << c.where;
        const std::string out = output();
        EXPECT_TRUE(out.ends_with(c.lastWords)) << c.where << ":\n"
                                                << out.substr(out.size() - std::min<std::size_t>(out.size(), 200));
    }
}

struct ProgramRun {
    int status;
    std::string output;
};

// The command line that feeds the file `input` to the built program and writes its output to
// the file `output`, in the system's own shell: through a pipe where the shell has a program
// that copies bytes unchanged, from the file itself on Windows, whose `type` stops at a NUL.
std::string feedCommand(const std::string& input, const std::string& output)
{
#ifdef _WIN32
    // cmd.exe takes the outer pair of quotes off a command line that begins with one.
    return "\"\"" OMBRIX_EXECUTABLE "\" < \"" + input + "\" > \"" + output + "\"\"";
#else
    return "cat '" + input + "' | '" OMBRIX_EXECUTABLE "' > '" + output + "'";
#endif
}

int exitStatus(int raw)
{
#ifdef _WIN32
    return raw;
#else
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
}

// Starts the built program with this input and collects every byte it writes.
ProgramRun runProgram(const std::string& typed)
{
    const std::filesystem::path dir = makeTemporaryFolder("ombrix-run");
    std::ofstream(dir / "input", std::ios::binary) << typed;
    const int raw = std::system(feedCommand((dir / "input").string(), (dir / "output").string()).c_str());
    std::stringstream out;
    out << std::ifstream(dir / "output", std::ios::binary).rdbuf();
    std::filesystem::remove_all(dir);
    return {exitStatus(raw), out.str()};
}

TEST_F(ProgramTest, ExecutableGreetsAndSaysGoodbyeThroughAPipe)
{
    const ProgramRun run = runProgram(lines({"", " Ann Lee ", "", "x", "", ""}));
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.output.starts_with(clearedScreen));
    EXPECT_NE(run.output.find("\r\nWelcome  Ann Lee  to Ombrix. Enjoy the game.\r\nPress enter to continue\r\n"),
              std::string::npos);
    EXPECT_NE(run.output.find(clearedScreen + " Ann Lee  do you wish to :\r\n(L)oad game\r\n"), std::string::npos);
    EXPECT_TRUE(
        run.output.ends_with("Goodbye  Ann Lee . I hope you enjoyed playing this.\r\n\r\nPress enter to continue"));
}

TEST_F(ProgramTest, ExecutableKeepsEveryByteOfATypedLine)
{
    using namespace std::string_literals;
    // A NUL inside the name, and a line that begins with one as a menu choice (ignored).
    const ProgramRun run = runProgram("\nA\0B\n\n\0x\nx\n\n\n"s);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("Welcome A\0B to Ombrix. Enjoy the game.\r\n"s), std::string::npos);
    EXPECT_TRUE(run.output.ends_with("Goodbye A\0B. I hope you enjoyed playing this.\r\n\r\nPress enter to continue"s));
}

TEST_F(ProgramTest, ExecutableStopsWhenItsInputCloses)
{
    const ProgramRun run = runProgram(lines({"", "Ann", "", "n"}));
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.output.ends_with("Enter your choice then press enter : \r\n"));
    EXPECT_EQ(run.output.find("\xE2\x94"), std::string::npos) << "a pipe gets code page 437, not UTF-8";
    EXPECT_NE(run.output.find("\xDA-----\xD9"), std::string::npos);
}

} // namespace
