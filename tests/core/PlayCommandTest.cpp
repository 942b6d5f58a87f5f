// The source tree's play command (./play), as a player types it at a shell: the script builds
// the game, showing the build's progress, then becomes the game, so that Ctrl-C, Ctrl-Z and
// the line about a kept game are those of the game itself. The real script runs here in a copy
// of the tree whose build is a stand-in `cmake` and whose game is the built program.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Support.h"
#include "menu/SavedGameFile.h"
#include "support/Screens.h"
#include "support/TerminalPlay.h"
#include "world/Maze.h"

namespace {

namespace fs = std::filesystem;

// The play command and what it needs of a source tree, in a temporary folder whose name holds a
// blank (as a player's folder may), with `cmake` standing in for the build: the shell script
// `cmakeScript` put first on the PATH.
class TreeCopy {
public:
    explicit TreeCopy(const std::string& cmakeScript) : root_(makeTemporaryFolder("ombrix play-command"))
    {
        fs::copy_file(fs::path(OMBRIX_SOURCE_DIR) / "play", root_ / "play");
        fs::create_directories(root_ / "build" / "release");
        fs::create_symlink(OMBRIX_EXECUTABLE, root_ / "build" / "release" / "ombrix");
        fs::create_directories(root_ / "bin");
        writeFile(root_ / "bin" / "cmake", "#!/bin/sh\n" + cmakeScript);
        fs::permissions(root_ / "bin" / "cmake", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        if (path != nullptr)
            pathBefore_ = path;
        setenv("PATH", ((root_ / "bin").string() + ":" + pathBefore_.value_or("/usr/bin:/bin")).c_str(), 1);
    }
    ~TreeCopy()
    {
        if (pathBefore_)
            setenv("PATH", pathBefore_->c_str(), 1);
        else
            unsetenv("PATH");
        fs::remove_all(root_);
    }
    TreeCopy(const TreeCopy&) = delete;
    TreeCopy& operator=(const TreeCopy&) = delete;

    const fs::path& root() const { return root_; }
    // The play command as the player types it: the script's path.
    std::string command() const { return (root_ / "play").string(); }

private:
    fs::path root_;
    std::optional<std::string> pathBefore_;
};

// A build with nothing to do, as when the game is already built.
const std::string builtAlready = "[ \"$1\" = --build ] && echo '[100%] Built target ombrix'\nexit 0\n";

// The title's pause, the name, the welcome's Enter, then the first menu: Load `fixture`, a game
// saved in the folder the command was started from.
void playToAFixtureRoom(TerminalPlay& play)
{
    GameState state{};
    state.maze = mazeLayout;
    state.life = 10;
    state.playerPower = 15;
    state.spare = 1;
    state.playerName = "Ann";
    state.x = 5;
    state.y = 4;
    writeFile(fs::path(play.folder()) / "fixture.sav", savedGameText(state));
    play.waitFor(pausePrompt);
    play.type("");
    play.waitFor("Hello. Please enter your name : ");
    play.type("Ann");
    play.waitFor(pausePrompt + "\r\r\n");
    play.type("");
    play.waitFor(actionPrompt);
    play.type("l");
    play.waitFor("Enter file name : ");
    play.type("fixture");
    play.waitFor(pausePrompt);
    play.type("");
    play.waitFor(actionPrompt);
    ASSERT_TRUE(play.onAlternateScreen());
}

} // namespace

// The first build shows its progress as it goes: each of the build's lines in place of the one
// before, on one line, while the build still runs; the line is gone once the game is built.
TEST(PlayCommandTest, TheBuildShowsItsProgressOnOneLineThatMoves)
{
    const std::string building = "[ 40%] Building CXX object CMakeFiles/ombrix_game.dir/src/core/Game.cpp.o";
    const TreeCopy tree("if [ \"$1\" = --preset ]; then echo '-- Configuring done'; exit 0; fi\n"
                        "echo '" +
                        building +
                        "'\n"
                        "tries=0\n" // the test says when the build may end, within a minute
                        "while [ ! -e build-may-end ] && [ $tries -lt 1200 ]; do sleep 0.05; tries=$((tries+1)); done\n"
                        "echo '[100%] Built target ombrix'\n");
    TerminalPlay play({}, 24, 80, "xterm", "$ " + tree.command(), true, {}, tree.command());
    play.waitUntil([&play, &building] { return play.rows().at(1) == building; }, "the build's line");
    EXPECT_EQ(play.cursorRow(), 1) << "one line, which moves";
    EXPECT_FALSE(play.onAlternateScreen());
    writeFile(tree.root() / "build-may-end", "");
    play.waitFor(pausePrompt);
    EXPECT_TRUE(play.onAlternateScreen()) << "the game";
    EXPECT_EQ(play.finish(), 0);
    EXPECT_EQ(play.visibleLines(), std::vector<std::string>{"$ " + tree.command()}) << "the build's line erased";
    EXPECT_EQ(readFile(tree.root() / "build" / "release" / "build.log"),
              "-- Configuring done\n" + building + "\n[100%] Built target ombrix\n");
}

// A build that fails shows its whole log, says where the log is, and starts no game.
TEST(PlayCommandTest, AFailedBuildShowsItsWholeLog)
{
    const std::vector<std::string> log{"-- Configuring done",
                                       "[ 40%] Building CXX object CMakeFiles/ombrix_game.dir/src/core/Game.cpp.o",
                                       "src/core/Game.cpp:1:1: error: expected a game"};
    const TreeCopy tree("if [ \"$1\" = --preset ]; then echo '" + log[0] + "'; exit 0; fi\necho '" + log[1] +
                        "'\necho '" + log[2] + "' >&2\nexit 2\n");
    TerminalPlay play({}, 24, 200, "xterm", "$ " + tree.command(), true, {}, tree.command());
    EXPECT_EQ(play.finish(), 2);
    std::vector<std::string> shown{"$ " + tree.command()};
    shown.insert(shown.end(), log.begin(), log.end());
    shown.push_back("ombrix did not build (the log above is " + (tree.root() / "build/release/build.log").string() +
                    ")");
    EXPECT_EQ(play.visibleLines(), shown);
    EXPECT_EQ(play.output().find("\x1b[?1049h"), std::string::npos) << "no game";
}

// Ctrl-C under the play command ends as the game ends under it: the game is kept, the terminal
// is the shell's again, and the one line after the command's is the game's, naming the command
// that was typed (quoted, for its blank) as the one that resumes it; no other program's line.
TEST(PlayCommandTest, CtrlCEndsAsTheGameEndsAndTheKeptLineNamesTheCommand)
{
    const TreeCopy tree(builtAlready);
    TerminalPlay play({}, 24, 300, "xterm", "$ " + tree.command(), true, {}, tree.command());
    playToAFixtureRoom(play);
    play.press("\x03"); // Ctrl-C
    EXPECT_EQ(play.finish(), -1) << "ended by the interrupt";
    EXPECT_FALSE(play.onAlternateScreen());
    const std::vector<fs::path> kept = keptFiles(play);
    ASSERT_EQ(kept.size(), 1U) << play.output();
    const std::string command = '"' + tree.command() + '"';
    EXPECT_EQ(play.visibleLines(),
              (std::vector<std::string>{"$ " + tree.command(),
                                        "ombrix: your game is kept in " + kept[0].string() + "; start " + command +
                                            " again at a terminal to resume it, or run " + command + " --resume"}));
}

// Ctrl-Z under the play command: the game gives the shell its screen back before the shell says
// "Stopped", for the job the shell sees stop is the game itself; fg brings the game back.
TEST(PlayCommandTest, CtrlZGivesTheShellItsScreenBeforeItSaysStopped)
{
    const TreeCopy tree(builtAlready);
    TerminalPlay play({}, 24, 200, "xterm", "$ " + tree.command(), true, {}, tree.command());
    playToAFixtureRoom(play);
    const std::vector<std::string> before = play.rows();
    play.press("\x1a"); // Ctrl-Z
    play.waitUntil([&play] { return play.output().find("Stopped") != std::string::npos; }, "Stopped");
    EXPECT_FALSE(play.onAlternateScreen()) << "the shell's screen when it says Stopped";
    EXPECT_EQ(play.visibleLines(),
              (std::vector<std::string>{"$ " + tree.command(), "[1]+  Stopped                 " + tree.command()}));
    EXPECT_EQ(play.programState(), 'T');
    play.foreground(); // fg
    play.waitUntil([&play, &before] { return play.onAlternateScreen() && play.rows() == before; },
                   "the game's screen again");
    EXPECT_EQ(play.finish(), 0);
    EXPECT_FALSE(play.onAlternateScreen());
}

// A closed window under the play command: the game gets the hang-up, as when it is started on
// its own, keeps the game in progress and ends.
TEST(PlayCommandTest, AClosedWindowKeepsTheGame)
{
    const TreeCopy tree(builtAlready);
    TerminalPlay play({}, 24, 200, "xterm", "$ " + tree.command(), true, {}, tree.command());
    playToAFixtureRoom(play);
    play.programPid(); // known before its shell goes
    play.closeWindow();
    EXPECT_TRUE(eventually([&play] { return play.programState() == 'Z' || play.programState() == '\0'; }))
        << "the game ends";
    const std::vector<fs::path> kept = keptFiles(play);
    ASSERT_EQ(kept.size(), 1U);
    const SavedGameReading reading = readSavedGame(readFile(kept[0]), GameState{});
    ASSERT_TRUE(reading.state.has_value()) << reading.refusal;
    EXPECT_EQ(std::pair(reading.state->x, reading.state->y), std::pair(5, 4));
}
