// The whole program: in-process through runGame, and the built executable through a pipe.
#include "core/Game.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "Support.h"
#include "platform/Platform.h"
#include "support/Patterns.h"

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

#ifndef _WIN32 // through a POSIX shell: fork, wait4, ulimit, /dev/full, mkfifo and symbolic links
struct ShellRun {
    int status;   // the exit status, or 128 + the signal that ended it
    long peakKiB; // the largest resident size of the shell and everything it ran
    std::string errors;
};

// Runs a shell command line in which "ombrix" stands for the built program, in a folder of
// its own, with the command's standard error collected.
ShellRun runShell(const std::filesystem::path& folder, std::string command)
{
    for (std::size_t at = command.find("ombrix"); at != std::string::npos; at = command.find("ombrix", at + 1)) {
        const std::string program = "'" OMBRIX_EXECUTABLE "'";
        command.replace(at, 6, program);
        at += program.size() - 1;
    }
    const std::string line = "cd '" + folder.string() + "' && { " + command + "; } 2> errors";
    const pid_t child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int raw = 0;
    rusage usage{};
    wait4(child, &raw, 0, &usage);
    std::stringstream errors;
    errors << std::ifstream(folder / "errors", std::ios::binary).rdbuf();
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), usage.ru_maxrss, errors.str()};
}

class ProgramInFolderTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        std::string pattern = (std::filesystem::temp_directory_path() / "ombrix-program-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string file(const std::string& name) const { return readFile(folder / name); }
    std::filesystem::path folder;
};

// Nobody would see another screen: the program stops at once and says why where it can.
TEST_F(ProgramInFolderTest, OutputThatCannotBeWrittenEndsTheProgramWithStatus1)
{
    const std::pair<std::string, std::string> cases[] = {
        {"yes n | timeout 20 ombrix >&-", "Bad file descriptor"},
        {"yes n | timeout 20 ombrix > /dev/full", "No space left on device"},
    };
    for (const auto& [command, reason] : cases) {
        const ShellRun run = runShell(folder, command);
        EXPECT_EQ(run.status, 1) << command;
        EXPECT_EQ(run.errors, "ombrix: cannot write to standard output: " + reason + "\n") << command;
    }
}

// With the real standard streams (not a script) the end of input is no exception: the program
// ends where it reads, through endProgram, with all it wrote delivered and a line end after it,
// and status 0; or, when that last line end cannot be written (a file-size limit that the rest
// just fits), with the reason and status 1. Played in a child process, which the end ends.
TEST_F(ProgramInFolderTest, RealEndOfInputEndsTheProgramWithoutAThrow)
{
    const std::string written = (folder / "output").string();
    const auto playWithoutInput = [&written](rlim_t sizeLimit) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const rlimit limit{sizeLimit, sizeLimit};
        if (in == -1 || out == -1 || dup2(in, STDIN_FILENO) == -1 || dup2(out, STDOUT_FILENO) == -1 ||
            setrlimit(RLIMIT_FSIZE, &limit) != 0)
            std::_Exit(5);
        prepareStandardStreams();
        useStandardStreams(Glyphs::Cp437);
        seedRandom(42);
        const int status = runGame();
        std::_Exit(status == 0 ? 3 : status); // a status of 0 comes back only from a thrown end of input
    };
    EXPECT_EXIT(playWithoutInput(RLIM_INFINITY), testing::ExitedWithCode(0), "^$");
    const std::string screen = file("output");
    EXPECT_TRUE(screen.ends_with("Press enter to continue\r\n"));
    ASSERT_GT(screen.size(), 100U); // the reason below must fit the same limit on standard error
    EXPECT_EXIT(playWithoutInput(screen.size() - 2), testing::ExitedWithCode(1),
                "^ombrix: cannot write to standard output: File too large\n$");
    EXPECT_EQ(file("output"), screen.substr(0, screen.size() - 2));
}

TEST_F(ProgramInFolderTest, FileSizeLimitFailsTheSaveAndTheGameGoesOn)
{
    std::ofstream(folder / "game.sav", std::ios::binary) << "an older saved game";
    std::ofstream(folder / "input", std::ios::binary)
        << lines({"", "Ann", "", "n", "m", "s", "game", "", "m", "x", "", ""});
    // The limit holds for the program only, so that the pipe's reader can take the screens.
    const ShellRun run = runShell(folder, "(ulimit -f 1; exec ombrix < input) | cat > output");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(file("output").find("Could not save game.sav: File too large\r\nPress enter to continue"),
              std::string::npos);
    EXPECT_TRUE(file("output").ends_with("I hope you enjoyed playing this.\r\n\r\nPress enter to continue"));
    EXPECT_EQ(file("game.sav"), "an older saved game");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        left.push_back(entry.path().filename().string());
    std::ranges::sort(left);
    EXPECT_EQ(left, (std::vector<std::string>{"errors", "game.sav", "input", "output"})) << "no temporary file";
}

TEST_F(ProgramInFolderTest, AnEndlessLineCostsNoMoreMemoryThanAShortOne)
{
    const ShellRun shortLine = runShell(folder, "printf '\\nAnn\\n' | ombrix > /dev/null");
    // 256 MiB typed as the name, then the pause and the first menu's Exit.
    const ShellRun endless = runShell(
        folder, "{ echo; head -c 268435456 /dev/zero | tr '\\0' a; printf '\\n\\nx\\n\\n'; } | ombrix > output");
    EXPECT_EQ(endless.status, 0);
    EXPECT_LT(endless.peakKiB, shortLine.peakKiB + 16 * 1024) << "short line: " << shortLine.peakKiB << " KiB";
    EXPECT_NE(file("output").find("Welcome " + std::string(longestLine, 'a') + " to Ombrix."), std::string::npos);
}

// A program that shares its streams may leave them non-blocking; the game then waits for its
// input all the same, rather than taking "nothing yet" for the end.
TEST_F(ProgramInFolderTest, NonBlockingInputIsWaitedFor)
{
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    ASSERT_EQ(fcntl(channel[0], F_SETFL, O_NONBLOCK), 0);
    const std::string output = (folder / "output").string();
    const pid_t child = fork();
    if (child == 0) {
        dup2(channel[0], STDIN_FILENO);
        close(channel[0]);
        close(channel[1]);
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        execl(OMBRIX_EXECUTABLE, "ombrix", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(channel[0]);
    // The first prompt is written just before the first read: the input comes after it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!file("output").ends_with("Press enter to continue") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(file("output").ends_with("Press enter to continue")) << file("output");
    const std::string session = lines({"", "Ann", "", "x", "", ""});
    const auto previous = std::signal(SIGPIPE, SIG_IGN); // a game that ended early fails the test, not the run
    EXPECT_EQ(::write(channel[1], session.data(), session.size()), static_cast<ssize_t>(session.size()));
    std::signal(SIGPIPE, previous);
    close(channel[1]);
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    EXPECT_TRUE(
        file("output").ends_with("Goodbye Ann. I hope you enjoyed playing this.\r\n\r\nPress enter to continue"));
}

// The order that makes a save safe from a crash or a power cut, as the system sees the calls:
// the new file synced before it takes the name, the folder synced after.
TEST_F(ProgramInFolderTest, SaveSyncsTheNewFileBeforeItsRenameAndTheFolderAfter)
{
    std::ofstream(folder / "input", std::ios::binary) << lines({"", "Ann", "", "n", "m", "s", "game", ""});
    const ShellRun run = runShell(
        folder, "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o trace -e trace=openat,fsync,rename,renameat,renameat2 "
                "ombrix < input > /dev/null");
    ASSERT_EQ(run.status, 0) << run.errors;
    // strace pads its lines to a column: one blank stands for any run of them.
    const std::string trace = replaceMatches(file("trace"), " +", " ");
    const std::vector<PatternMatch> creations =
        matchesOf(trace, R"re(openat\((\d+), "(\.ombrix-[0-9a-f]+)", [^\n]*O_CREAT[^\n]*\) = (\d+))re");
    ASSERT_FALSE(creations.empty()) << trace;
    const std::string folderFd = creations[0].groups[1];
    const std::string temporary = creations[0].groups[2];
    const std::string fileFd = creations[0].groups[3];
    const std::string after = trace.substr(creations[0].end);
    const std::size_t fileSynced = after.find("fsync(" + fileFd + ") = 0");
    const std::size_t renamed = after.find("(" + folderFd + ", \"" + temporary + "\", " + folderFd + ", \"game.sav\"");
    const std::size_t folderSynced = after.find("fsync(" + folderFd + ") = 0", renamed);
    EXPECT_NE(fileSynced, std::string::npos) << trace;
    EXPECT_NE(renamed, std::string::npos) << trace;
    EXPECT_LT(fileSynced, renamed) << trace;
    EXPECT_NE(folderSynced, std::string::npos) << trace;
}

// A stop signal in the middle of a save waits for it: the saved game is whole, no temporary
// file is left, and the game is then kept and the program ends by the signal. The rename is
// held back by the tracer so that the signal surely comes in the middle. (The pattern for the
// temporary file is spelt so that runShell does not take it for the program.)
TEST_F(ProgramInFolderTest, StopSignalDuringASaveLeavesTheWholeFileAndNoTemporary)
{
    std::ofstream(folder / "input", std::ios::binary)
        << lines({"", "Ann", "", "n", "m", "s", "game", "", "m", "x", "", ""});
    const ShellRun run = runShell(folder, R"(
        XDG_STATE_HOME="$PWD/state" ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -e trace=rename,renameat,renameat2 \
            -e inject=rename,renameat,renameat2:delay_enter=3000000 ombrix < input > output &
        tracer=$!
        tries=0
        until ls -A | grep -q '^\.ombri[x]-' || [ $tries -ge 6000 ]; do sleep 0.01; tries=$((tries + 1)); done
        kill -TERM $(cat /proc/$tracer/task/$tracer/children)
        wait $tracer)");
    EXPECT_EQ(run.status, 128 + SIGTERM) << run.errors;
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "state" / "ombrix"))
        kept.push_back(entry.path().string());
    ASSERT_EQ(kept.size(), 1U);
    EXPECT_EQ(file("game.sav"), readFile(kept[0])) << "the game saved whole, then kept as it was, not left";
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".ombrix-")) << entry.path();
}

// Like the C library's streams, the game leaves a file it reads at the end of the last line
// it used, so that the next program reading the same file goes on from there.
TEST_F(ProgramInFolderTest, InputTheGameDidNotUseIsLeftForTheNextProgram)
{
    std::ofstream(folder / "input", std::ios::binary) << lines({"", "Ann", "", "x", "", "", "for the next program"});
    const ShellRun run = runShell(folder, "exec < input; ombrix > /dev/null; read line; echo \"$line\" > after");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(file("after"), "for the next program\n");
}

TEST_F(ProgramInFolderTest, LoadingAPipeOrADeviceIsRefusedWithoutWaiting)
{
    std::ofstream(folder / "input", std::ios::binary)
        << lines({"", "Ann", "", "l", "pipe", "", "m", "l", "zero", "", "m", "x", ""});
    const ShellRun run =
        runShell(folder, "mkfifo pipe.sav && ln -s /dev/zero zero.sav && timeout 20 ombrix < input > output");
    EXPECT_EQ(run.status, 0) << "124 would mean it hung";
    for (const std::string name : {"pipe", "zero"})
        EXPECT_NE(file("output").find("Could not load " + name + ".sav: not a regular file\r\nPress enter to continue"),
                  std::string::npos)
            << name;
}

#endif

} // namespace
