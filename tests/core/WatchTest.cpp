// Watching a game as it is recorded: the real programs, the player's and the watcher's, each on
// a pseudo-terminal rendered by libvterm, and the watcher's screen held against the player's.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Support.h"
#include "core/Replay.h"
#include "support/CommandRun.h"
#include "support/RunningProgram.h"
#include "support/Screens.h"
#include "support/TerminalPlay.h"

namespace fs = std::filesystem;

namespace {

const std::string waitingLine = "Waiting for a game to be recorded into ";

// What the program made in its folder (its standard error's file aside).
std::vector<std::string> filesIn(const fs::path& where)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(where))
        if (entry.path().filename() != "errors")
            files.push_back(entry.path().string());
    std::ranges::sort(files);
    return files;
}

// The watcher shows what the player sees now (it may need a moment to catch up).
void expectSameScreen(TerminalPlay& player, TerminalPlay& watcher, std::string_view where)
{
    const std::vector<std::string> expected = player.visibleLines();
    watcher.waitUntil([&] { return watcher.visibleLines() == expected; }, where);
    EXPECT_EQ(watcher.visibleLines(), expected) << where;
}

// A whole short game: the title, the name, the welcome, a new game's first room, the menu's exit
// and the farewell's two pauses. The watcher's screen, when there is one, is held against the
// player's at each step. Gives the game's last screen, the farewell's last pause.
std::vector<std::string> playWatched(TerminalPlay& player, TerminalPlay* watcher)
{
    const auto compare = [&](std::string_view where) {
        if (watcher != nullptr)
            expectSameScreen(player, *watcher, where);
    };
    player.waitFor(pausePrompt);
    compare("the title");
    player.type("");
    player.waitFor("Hello. Please enter your name : ");
    compare("the name's prompt");
    player.type("Ann");
    player.waitFor(pausePrompt + "\r\r\n");
    compare("the welcome");
    player.type("");
    player.waitFor(actionPrompt);
    compare("the first menu");
    player.type("n");
    player.waitFor(actionPrompt);
    compare("the first room");
    player.type("m");
    player.waitFor(actionPrompt);
    compare("the game's menu");
    player.type("x");
    player.waitFor(pausePrompt);
    compare("the farewell");
    player.type("");
    player.waitFor(pausePrompt);
    compare("the farewell's last pause");
    const std::vector<std::string> last = player.visibleLines();
    player.type("");
    EXPECT_EQ(player.finish(), 0);
    return last;
}

// The game's last screen in what a watcher wrote: the one it showed before it gave the
// terminal back (left the alternate screen).
std::vector<std::string> lastScreenOfTheGame(const TerminalPlay& watcher)
{
    const std::string& shown = watcher.output();
    const std::size_t left = shown.rfind("\x1b[?1049l");
    EXPECT_NE(left, std::string::npos) << "the watcher leaves its screen";
    return renderedLines(std::string_view(shown).substr(0, left), 24, 80);
}

class WatchTest : public ::testing::Test {
protected:
    void SetUp() override { folder = makeTemporaryFolder("ombrix-watch"); }
    void TearDown() override { fs::remove_all(folder); }

    std::string record() const { return (folder / "game.rec").string(); }
    std::vector<std::string> recording() const { return {"--seed", "7", "--record", record()}; }
    std::vector<std::string> watching() const { return {"--watch", record()}; }

    fs::path folder;
};

// Started during the game: what is played already is shown at once, then each answer as it
// comes, and the watcher ends with the game, its terminal given back as the player's is.
TEST_F(WatchTest, JoinedMidGameShowsThePlayersScreensToTheEnd)
{
    TerminalPlay player(recording(), 24, 80);
    player.waitFor(pausePrompt);
    player.type("");
    player.waitFor("Hello. Please enter your name : ");
    player.type("Bea");
    player.waitFor(pausePrompt + "\r\r\n");
    player.type("");
    player.waitFor(actionPrompt);
    TerminalPlay watcher(watching(), 24, 80);
    expectSameScreen(player, watcher, "the first room, joined");
    EXPECT_EQ(watcher.output().find(waitingLine), std::string::npos);
    player.type("x");
    player.waitFor(pausePrompt);
    expectSameScreen(player, watcher, "the farewell");
    player.type("");
    player.waitFor(pausePrompt);
    player.type("");
    EXPECT_EQ(player.finish(), 0);
    EXPECT_EQ(watcher.finish(), 0) << watcher.errors();
    EXPECT_EQ(watcher.errors(), "");
    EXPECT_FALSE(watcher.onAlternateScreen());
    EXPECT_EQ(watcher.visibleLines(), player.visibleLines()) << "the shell's screen, with the same last words";
}

// Started before the game, with no file at the name: the watcher waits and says so, then
// follows the game from its title to its end.
TEST_F(WatchTest, StartedBeforeTheGameWaitsForItThenFollowsIt)
{
    TerminalPlay watcher(watching(), 24, 80);
    watcher.waitFor(waitingLine + record() + "...");
    const std::vector<std::string> viewersFiles = filesIn(watcher.folder());
    TerminalPlay player(recording(), 24, 80);
    playWatched(player, &watcher);
    EXPECT_EQ(watcher.finish(), 0) << watcher.errors();
    EXPECT_EQ(watcher.errors(), "");
    EXPECT_FALSE(watcher.onAlternateScreen());
    EXPECT_EQ(filesIn(watcher.folder()), viewersFiles) << "no kept game, no hall of fame";
}

// Started after the game: the finished record is shown at once to its end, the last screen the
// player saw, and the watcher ends as the game did: at its end (0), or, the player's program
// killed in the first room, with status 1 and its line. It takes no lock that would refuse a
// new game at the name.
TEST_F(WatchTest, StartedAfterTheGameShowsItToItsEnd)
{
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "the player's program killed" : "the game played to its end");
        fs::remove(record());
        std::vector<std::string> lastScreen;
        {
            TerminalPlay player(recording(), 24, 80);
            if (killed) {
                player.waitFor(pausePrompt);
                player.type("");
                player.waitFor("Hello. Please enter your name : ");
                player.type("Ann");
                player.waitFor(pausePrompt + "\r\r\n");
                player.type("");
                player.waitFor(actionPrompt);
                player.type("n");
                player.waitFor(actionPrompt);
                lastScreen = player.visibleLines();
                player.sendSignal(SIGKILL);
                EXPECT_EQ(player.finish(), -1);
            } else {
                lastScreen = playWatched(player, nullptr);
            }
        }
        TerminalPlay watcher(watching(), 24, 80);
        EXPECT_EQ(watcher.finish(), killed ? 1 : 0) << watcher.errors();
        EXPECT_EQ(watcher.errors(),
                  killed ? "ombrix: the game recorded in " + record() + " stopped before its end\n" : "");
        EXPECT_EQ(watcher.output().find(waitingLine), std::string::npos);
        EXPECT_EQ(lastScreenOfTheGame(watcher), lastScreen);
        EXPECT_FALSE(watcher.onAlternateScreen());

        TerminalPlay next({"--seed", "3", "--record", record()}, 24, 80);
        next.waitFor(pausePrompt);
        next.type("");
        next.waitFor("Hello. Please enter your name : ");
        EXPECT_EQ(next.errors(), "") << "a new game records over the finished record";
    }
}

// The player's program killed mid-game: the watcher says so once its terminal is given back.
TEST_F(WatchTest, PlayerKilledMidGameEndsTheWatcherWithItsLine)
{
    TerminalPlay player(recording(), 24, 80);
    TerminalPlay watcher(watching(), 24, 80);
    player.waitFor(pausePrompt);
    player.type("");
    player.waitFor("Hello. Please enter your name : ");
    expectSameScreen(player, watcher, "the name's prompt");
    player.sendSignal(SIGKILL);
    EXPECT_EQ(player.finish(), -1);
    EXPECT_EQ(watcher.finish(), 1);
    EXPECT_EQ(watcher.errors(), "ombrix: the game recorded in " + record() + " stopped before its end\n");
    EXPECT_FALSE(watcher.onAlternateScreen());
    EXPECT_EQ(watcher.rows().front(), "$ ombrix");
}

// Ctrl-C ends the watcher as it ends a game, while it waits for a game and while it follows one,
// and the player's game goes on undisturbed.
TEST_F(WatchTest, CtrlCEndsTheWatcherAndLeavesTheGameAlone)
{
    for (const bool following : {false, true}) {
        SCOPED_TRACE(following ? "following" : "waiting");
        fs::remove(record());
        TerminalPlay watcher(watching(), 24, 80);
        const std::vector<std::string> viewersFiles = filesIn(watcher.folder());
        std::optional<TerminalPlay> player;
        if (following) {
            player.emplace(recording(), 24, 80);
            player->waitFor(pausePrompt);
            expectSameScreen(*player, watcher, "the title");
        } else {
            watcher.waitFor(waitingLine + record() + "...");
        }
        watcher.press("\x03");
        EXPECT_EQ(watcher.finish(), -1) << "ended by the interrupt";
        EXPECT_FALSE(watcher.onAlternateScreen());
        EXPECT_EQ(watcher.rows().front(), "$ ombrix");
        EXPECT_EQ(watcher.errors(), "");
        EXPECT_EQ(filesIn(watcher.folder()), viewersFiles) << "nothing kept";
        if (player) {
            player->type("");
            player->waitFor("Hello. Please enter your name : ");
            player->type("Cy");
            player->waitFor(pausePrompt + "\r\r\n");
        }
    }
}

// What is no record being written is refused at once, and a pipe is never opened.
TEST_F(WatchTest, RefusesWhatIsNoRecord)
{
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    writeFile(folder / "notes.txt", "dear diary\n");
    fs::create_directory(folder / "dir");
    const struct {
        std::string name;
        std::string why;
    } cases[] = {
        {"pipe", "not a regular file"},
        {"notes.txt", "not an ombrix record"},
        {"dir", "Is a directory"},
    };
    for (const auto& c : cases) {
        const std::string file = (folder / c.name).string();
        const CommandRun run = runCommand({"--watch", file});
        EXPECT_EQ(run.status, 2) << c.name;
        EXPECT_EQ(run.err, "ombrix: cannot watch " + file + ": " + c.why + "\n");
        EXPECT_EQ(run.out, "") << c.name;
    }
}

// A watcher plays no game of its own: whatever would choose or make one is refused, and the
// help names the option.
TEST(WatchCommandLine, RefusesWhatWouldPlayAGameOfItsOwn)
{
    const std::string refusal = "ombrix: --watch shows a game played elsewhere, so not with --record, --replay, "
                                "--seed, --resume, --speed or --scores; try 'ombrix --help'\n";
    const std::vector<std::string> cases[] = {
        {"--watch", "a", "--record", "b"}, {"--watch", "a", "--seed", "3"},   {"--resume", "--watch=a"},
        {"--watch", "a", "--scores"},      {"--watch", "a", "--replay", "b"},
    };
    for (const auto& arguments : cases) {
        const CommandRun run = runCommand(arguments);
        EXPECT_EQ(run.status, 2) << arguments.back();
        EXPECT_EQ(run.err, refusal) << arguments.back();
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(runCommand({"--watch="}).err, "ombrix: option '--watch' needs a file name; try 'ombrix --help'\n");
    EXPECT_NE(runCommand({"--help"}).out.find("\n      --watch=FILE    follow the game being recorded into FILE"),
              std::string::npos);
}

// A game recorded by hand (the file held locked as a game holds it): a line written in two pieces
// is taken once whole, what the viewer types is never read, a record of another game and a
// damaged entry are refused, and a record that ends in the middle of a line is cut short.
class HandRecord {
public:
    explicit HandRecord(const fs::path& file) : file_(file)
    {
        const fs::path temporary = file.string() + ".new";
        fd_ = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_EQ(flock(fd_, LOCK_EX), 0);
        add(recordHeader(7));
        fs::rename(temporary, file); // locked and headed before it has the name, as a game does
    }
    ~HandRecord() { stop(); }
    HandRecord(const HandRecord&) = delete;
    HandRecord& operator=(const HandRecord&) = delete;
    void add(std::string_view bytes) { EXPECT_EQ(write(fd_, bytes.data(), bytes.size()), std::ssize(bytes)); }
    void cutTo(off_t size) { EXPECT_EQ(ftruncate(fd_, size), 0); }
    void stop()
    {
        if (fd_ != -1)
            close(fd_);
        fd_ = -1;
    }

private:
    fs::path file_;
    int fd_ = -1;
};

TEST_F(WatchTest, FollowsWholeLinesOnlyAndRefusesADamagedRecord)
{
    HandRecord hand(record());
    RunningProgram watcher(folder.string(), watching());
    watcher.readUntil("Press enter to continue");
    hand.add("line 100 \n");
    watcher.readUntil("Hello. Please enter your name : ");
    watcher.send("Eve"); // never read: the lines come from the record
    hand.add("line 900 Ji");
    hand.add("m\n");
    watcher.readUntil("Press enter to continue\r\n");
    EXPECT_NE(watcher.transcript().find("Jim"), std::string::npos) << watcher.transcript();
    EXPECT_EQ(watcher.transcript().find("Eve"), std::string::npos);
    hand.add("line 950 \nline 800 x\n");
    EXPECT_EQ(watcher.finish(), 2);
    EXPECT_EQ(watcher.errors(), "ombrix: cannot watch " + record() +
                                    ": line 7: a line without its time, or before the line ahead of it\n");
}

TEST_F(WatchTest, RecordCutInTheMiddleOfALineIsRefused)
{
    HandRecord hand(record());
    RunningProgram watcher(folder.string(), watching());
    watcher.readUntil("Press enter to continue");
    hand.add("line 100 \nline 200 Ji");
    watcher.readUntil("Hello. Please enter your name : ");
    hand.stop();
    EXPECT_EQ(watcher.finish(), 2);
    EXPECT_EQ(watcher.errors(), "ombrix: cannot watch " + record() + ": cut short: line 5 has no line end\n");
}

// Cut shorter than what the watcher read (by someone else than the game, which writes on at its
// own offset): the record no longer holds what was shown, and is refused while its game goes on.
TEST_F(WatchTest, RecordCutWhileWatchedIsRefused)
{
    HandRecord hand(record());
    RunningProgram watcher(folder.string(), watching());
    watcher.readUntil("Press enter to continue");
    hand.add("line 100 \n");
    watcher.readUntil("Hello. Please enter your name : ");
    hand.cutTo(static_cast<off_t>(recordHeader(7).size()));
    EXPECT_EQ(watcher.finish(), 2);
    EXPECT_EQ(watcher.errors(), "ombrix: cannot watch " + record() + ": cut short while it was watched\n");
}

} // namespace
