// The hall of fame through the built program: games won and lost at a terminal are ranked and
// shown by --scores; piped sessions record nothing and their bytes stay as they were.
#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Support.h"
#include "core/Game.h"
#include "core/Random.h"
#include "menu/HallOfFame.h"
#include "menu/SavedGameFile.h"
#include "support/CommandRun.h"
#include "support/Patterns.h"
#include "support/RunningProgram.h"
#include "support/Screens.h"
#include "world/ItemCatalogue.h"

namespace fs = std::filesystem;

namespace {

// Root reads any file whatever its mode, so the program runs as nobody when the tests run as
// root, and the state folder is then nobody's.
constexpr uid_t nobodysId = 65534;

void giveToPlayer(const fs::path& folder)
{
    if (geteuid() != 0)
        return;
    ASSERT_EQ(lchown(folder.c_str(), nobodysId, nobodysId), 0);
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        ASSERT_EQ(lchown(entry.path().c_str(), nobodysId, nobodysId), 0);
}

// The built program run once to its end as that player, its input empty: `argv0` as the command
// typed, its output into a file or into a pipe whose reader has gone.
CommandRun runAsPlayer(const fs::path& scratch, const std::vector<std::string>& arguments,
                       const std::string& argv0 = "ombrix", bool readerGone = false)
{
    const fs::path outFile = scratch / "run-out";
    const fs::path errFile = scratch / "run-err";
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::array<int, 2> pipeEnds{-1, -1};
    if (readerGone) {
        EXPECT_EQ(pipe2(pipeEnds.data(), O_CLOEXEC), 0);
        close(pipeEnds[0]);
    }
    std::vector<char*> argv{const_cast<char*>(argv0.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Opened while still root: the player may not pass the folders above the build (a clone
    // in a folder of mode 0700), and needs only the right to run the file itself.
    const int program = open(OMBRIX_EXECUTABLE, O_RDONLY | O_CLOEXEC);
    EXPECT_GE(program, 0) << OMBRIX_EXECUTABLE;
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        if ((geteuid() == 0 && (setgid(nobodysId) != 0 || setuid(nobodysId) != 0)) || dup2(in, STDIN_FILENO) < 0 ||
            dup2(readerGone ? pipeEnds[1] : out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0)
            _exit(126);
        fexecve(program, argv.data(), environ);
        _exit(127);
    }
    for (const int fd : {out, err, pipeEnds[1], program})
        if (fd >= 0)
            close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    CommandRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(outFile);
    run.err = readFile(errFile);
    return run;
}

// The lock of a hall of fame, held by the test as another program would hold it.
struct HeldLock {
    int fd;
    explicit HeldLock(const fs::path& lock) : fd(open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        EXPECT_EQ(flock(fd, LOCK_EX), 0);
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    ~HeldLock() { close(fd); }
};

// Whether the process has the file open, as /proc shows it.
bool holdsOpen(int pid, const fs::path& file)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code unread;
        if (fs::read_symlink(entry.path(), unread) == file)
            return true;
    }
    return false;
}

// Waits, 30 seconds at most, until the process has the file open.
bool waitUntilHoldsOpen(int pid, const fs::path& file)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!holdsOpen(pid, file))
        if (std::chrono::steady_clock::now() > until)
            return false;
        else
            usleep(20000);
    return true;
}

// The files of a folder and their bytes, to see that nothing changed.
std::map<std::string, std::string> contentsOf(const fs::path& folder)
{
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(folder))
        contents[entry.path().filename().string()] =
            fs::is_regular_file(entry.symlink_status()) ? readFile(entry.path()) : std::string("(no file)");
    return contents;
}

class HallOfFameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = makeTemporaryFolder("ombrix-hall");
        setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("XDG_STATE_HOME");
        if (fs::exists(stateFolder()))
            fs::permissions(stateFolder(), fs::perms::owner_all, fs::perm_options::replace);
        fs::remove_all(folder);
        game = GameState{};
    }

    fs::path stateFolder() const { return folder / "state" / "ombrix"; }
    fs::path hallFile() const { return stateFolder() / "hall-of-fame.txt"; }
    fs::path lockFile() const { return stateFolder() / "hall-of-fame.lock"; }
    // The state folder made anew, private, holding this hall (none when empty).
    void makeHall(const std::string& text) const
    {
        if (fs::exists(stateFolder()))
            fs::permissions(stateFolder(), fs::perms::owner_all, fs::perm_options::replace);
        fs::remove_all(stateFolder());
        fs::create_directories(stateFolder());
        fs::permissions(stateFolder(), fs::perms::owner_all, fs::perm_options::replace);
        if (!text.empty())
            writeFile(hallFile(), text);
    }
    std::vector<fs::path> setAside() const
    {
        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(stateFolder()))
            if (entry.path().filename().string().starts_with("hall-of-fame.txt.damaged-"))
                aside.push_back(entry.path());
        return aside;
    }

    // A saved game that ends at its first turn: won in the exit room with 10 keys, or lost with
    // no life left. Returns its score.
    std::int64_t plantGame(std::string_view name, bool win, std::int32_t goldBars) const
    {
        game = GameState{};
        seedRandom(1);
        startUp();
        game.playerName = "Player";
        game.inventory[GoldBar] = goldBars;
        if (win) {
            game.x = exitX;
            game.y = exitY;
            game.keys = 10;
            game.life = 7;
        } else {
            game.x = 3;
            game.y = 4;
            game.keys = 2;
            game.life = 0;
        }
        writeFile(folder / (std::string(name) + ".sav"), savedGameText(game));
        const std::int64_t points = score();
        game = GameState{};
        return points;
    }

    std::unique_ptr<RunningProgram> start(Streams streams = Streams::Terminal) const
    {
        return std::make_unique<RunningProgram>(folder.string(), std::vector<std::string>{}, streams);
    }

    // Up to the game's last question: the planted game loaded by a player of this name.
    static void playUntilLast(RunningProgram& program, std::string_view player, std::string_view saved, bool win)
    {
        program.readUntil("Press enter to continue");
        program.send("");
        program.readUntil("Hello. Please enter your name : ");
        program.send(player);
        program.readUntil("Press enter to continue\r\n");
        program.send("");
        program.readUntil(actionPrompt);
        program.send("l");
        program.readUntil("Enter file name : ");
        program.send(saved);
        program.readUntil("Press enter to continue");
        program.send("");
        program.readUntil(win ? "Press enter to continue" : actionPrompt);
    }

    // The whole game; returns what it wrote after its last answer.
    std::string play(std::string_view player, std::string_view saved, bool win,
                     Streams streams = Streams::Terminal) const
    {
        const auto program = start(streams);
        playUntilLast(*program, player, saved, win);
        program->takeRecent();
        program->send(win ? "" : "x");
        // A terminal that only gives input hangs up once the test lets go of it, which would end
        // a program still writing the hall of fame by that hang-up: its end is waited for first.
        if (streams == Streams::TerminalInPipeOut) {
            program->readUntil("Try harder next time.\r\n");
            EXPECT_EQ(program->waitForEnd(), 0);
            lastErrors = program->errors();
            return program->takeRecent();
        }
        EXPECT_EQ(program->finish(), 0);
        lastErrors = program->errors();
        return program->takeRecent();
    }

    fs::path folder;
    mutable std::string lastErrors;
};

// Wins before deaths whatever the score; a tie goes to the earlier game; the placing line at
// a terminal says the rank.
TEST_F(HallOfFameTest, GamesAreRankedWinsFirstThenByScore)
{
    const std::int64_t winScore = plantGame("win", true, 1);
    const std::int64_t deathScore = plantGame("death", false, 12);
    ASSERT_GT(deathScore, winScore);

    EXPECT_EQ(runCommand({"--scores"}).out,
              "The hall of fame is empty: no game has been won or lost at a terminal yet.\n");
    EXPECT_NE(
        play("Dan", (folder / "death").string(), false)
            .find("Your score of " + std::to_string(deathScore) + " is 1st of 1 in the hall of fame: ombrix --scores"),
        std::string::npos);
    EXPECT_NE(play("Wyn", (folder / "win").string(), true)
                  .find("Your score of " + std::to_string(winScore) + " is 1st of 2 in the hall of fame"),
              std::string::npos);
    EXPECT_NE(play("Dee", (folder / "death").string(), false).find("is 3rd of 3 in the hall of fame"),
              std::string::npos)
        << "the same score as Dan's, later";

    const CommandRun shown = runCommand({"--scores"});
    EXPECT_EQ(shown.status, 0);
    const std::string row(R"(   1\s+\d+\s+10\s+7  \d{4}-\d\d-\d\d \d\d:\d\d  won\s+Player\n)"
                          R"(   2\s+\d+\s+2\s+0  .{16}  killed in \(3,4\)\s+Player\n)"
                          R"(   3\s+\d+\s+2\s+0  .{16}  killed in \(3,4\)\s+Player\n$)");
    EXPECT_TRUE(shown.out.starts_with("Hall of fame: the best 3 of 3 games\n")) << shown.out;
    EXPECT_TRUE(containsMatch(shown.out, row)) << shown.out;
    EXPECT_NE(shown.out.find(" " + std::to_string(winScore) + "    10"), std::string::npos) << shown.out;

    const CommandRun plain = runCommand({"--scores", "--plain"});
    EXPECT_NE(plain.out.find("The hall of fame holds 3 games; the best 3 follow.\n1st: Player, won, with a score of " +
                             std::to_string(winScore) + ", 10 keys and 7 life, on "),
              plain.out.npos)
        << plain.out;
    EXPECT_NE(plain.out.find("2nd: Player, killed in room 3 4, with a score of " + std::to_string(deathScore)),
              plain.out.npos)
        << plain.out;
}

// A name's control characters are shown, never sent to the terminal.
TEST_F(HallOfFameTest, NamesAreShownVisibly)
{
    plantGame("death", false, 1);
    game = GameState{};
    seedRandom(1);
    startUp();
    game.playerName = "Eve\x1b]0;owned\x07\xe2\x80\xae";
    game.life = 0;
    writeFile(folder / "eve.sav", savedGameText(game));
    game = GameState{};
    play("x", (folder / "eve").string(), false);
    const CommandRun shown = runCommand({"--scores"});
    EXPECT_NE(shown.out.find("Eve^[]0;owned^G<U+202E>\n"), std::string::npos) << shown.out;
}

// Nothing is recorded unless the input is a terminal; the placing line only at a terminal's
// output; piped, the last bytes are the game's own.
TEST_F(HallOfFameTest, OnlyGamesTypedAtATerminalAreRecorded)
{
    plantGame("death", false, 3);
    const std::string piped = play("Pip", (folder / "death").string(), false, Streams::Pipes);
    EXPECT_EQ(piped, "Ooops! Your dead! Try harder next time.\r\n");
    EXPECT_FALSE(fs::exists(hallFile()));

    const std::string typed = play("Tia", (folder / "death").string(), false, Streams::TerminalInPipeOut);
    EXPECT_EQ(typed, "Ooops! Your dead! Try harder next time.\r\n") << "no placing line on a pipe";
    EXPECT_TRUE(fs::exists(hallFile()));
    const HallReading reading = readHall(readFile(hallFile()));
    ASSERT_TRUE(reading.entries) << reading.refusal;
    EXPECT_EQ(reading.entries->size(), 1U);
}

// Two games that end at the same moment are both kept: each update happens under the lock.
TEST_F(HallOfFameTest, TwoGamesEndingAtOnceAreBothKept)
{
    plantGame("death", false, 3);
    const auto first = start();
    const auto second = start();
    playUntilLast(*first, "One", (folder / "death").string(), false);
    playUntilLast(*second, "Two", (folder / "death").string(), false);
    first->send("x");
    second->send("x");
    EXPECT_EQ(first->finish(), 0);
    EXPECT_EQ(second->finish(), 0);
    const HallReading reading = readHall(readFile(hallFile()));
    ASSERT_TRUE(reading.entries) << reading.refusal;
    EXPECT_EQ(reading.entries->size(), 2U);
}

// A file that is no hall of fame is set aside whole, with a word, and a new hall begun.
TEST_F(HallOfFameTest, DamagedHallIsSetAside)
{
    plantGame("death", false, 3);
    fs::create_directories(stateFolder());
    fs::permissions(stateFolder(), fs::perms::owner_all, fs::perm_options::replace);
    const std::string damaged = "ombrix hall of fame 1\nwon 5 1 1 1 1 1 Ann\nwon x\n";
    writeFile(hallFile(), damaged);
    const std::string last = play("Sam", (folder / "death").string(), false);
    EXPECT_NE(last.find("is 1st of 1 in the hall of fame"), std::string::npos) << last;
    EXPECT_NE(lastErrors.find("ombrix: the hall of fame " + hallFile().string() + " is damaged (line 3 is no game)"),
              std::string::npos)
        << lastErrors;
    const std::vector<fs::path> aside = setAside();
    ASSERT_EQ(aside.size(), 1U);
    EXPECT_EQ(readFile(aside[0]), damaged);
}

// The hall is the folder's own file: a link in its place is set aside as it is, and what it
// points at is neither read nor written.
TEST_F(HallOfFameTest, AHallThatIsALinkIsSetAsideAndNeverFollowed)
{
    plantGame("death", false, 3);
    fs::create_directories(stateFolder());
    fs::permissions(stateFolder(), fs::perms::owner_all, fs::perm_options::replace);
    const std::string elsewhere = "ombrix hall of fame 1\nwon 5 1 1 1 1 1 Ann\n";
    writeFile(folder / "elsewhere.txt", elsewhere);
    fs::create_symlink(folder / "elsewhere.txt", hallFile());
    const std::string last = play("Sam", (folder / "death").string(), false);
    EXPECT_NE(last.find("is 1st of 1 in the hall of fame"), std::string::npos) << last;
    EXPECT_NE(lastErrors.find(" is damaged (not a regular file); it is set aside as "), std::string::npos)
        << lastErrors;
    EXPECT_EQ(readFile(folder / "elsewhere.txt"), elsewhere);
    const std::vector<fs::path> aside = setAside();
    ASSERT_EQ(aside.size(), 1U);
    EXPECT_TRUE(fs::is_symlink(aside[0]));
    EXPECT_FALSE(fs::is_symlink(hallFile()));
    const HallReading reading = readHall(readFile(hallFile()));
    ASSERT_TRUE(reading.entries) << reading.refusal;
    ASSERT_EQ(reading.entries->size(), 1U);
    EXPECT_EQ((*reading.entries)[0].name, "Player"); // the loaded game's
}

// --scores only shows: a hall it cannot read is left as it is, and it says why, with status 1.
// A read-only folder that has no lock yet holds a hall no one can replace, which is shown.
TEST_F(HallOfFameTest, ScoresSaysWhatItCannotReadAndChangesNothing)
{
    const std::string hall = "ombrix hall of fame 1\nwon 5 10 7 8 9 1 Ann\n";
    const auto none = fs::perms::none;
    const auto owner = fs::perms::owner_read | fs::perms::owner_write;
    const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec;
    const struct {
        std::string_view what;
        std::string text;
        std::optional<fs::perms> lock; // a lock file there, with these permissions
        fs::perms hallMode;
        fs::perms folderMode;
        std::string said; // after "ombrix: the hall of fame PATH cannot be read: "; empty: shown
    } cases[] = {
        {"a lock that cannot be opened", hall, none, owner, fs::perms::owner_all,
         "its lock " + lockFile().string() + " could not be taken: Permission denied"},
        {"a hall of a later version", "ombrix hall of fame 2\nwhat comes later\n", owner, owner, fs::perms::owner_all,
         "it is of another version of ombrix (ombrix hall of fame 2)"},
        {"CR LF line ends", "ombrix hall of fame 1\r\nwon 5 10 7 8 9 1 Ann\r\n", owner, owner, fs::perms::owner_all,
         "it is damaged (its lines end in CR LF, not LF)"},
        {"a damaged game", hall + "won x\n", owner, owner, fs::perms::owner_all, "it is damaged (line 3 is no game)"},
        {"a hall that cannot be opened", hall, owner, none, fs::perms::owner_all, "Permission denied"},
        {"a read-only folder without a lock", hall, std::nullopt, owner, readOnly, ""},
    };
    for (const auto& c : cases) {
        makeHall(c.text);
        fs::permissions(hallFile(), c.hallMode, fs::perm_options::replace);
        if (c.lock) {
            writeFile(lockFile(), "");
            fs::permissions(lockFile(), *c.lock, fs::perm_options::replace);
        }
        giveToPlayer(stateFolder());
        fs::permissions(stateFolder(), c.folderMode, fs::perm_options::replace);
        const auto before = contentsOf(stateFolder());
        const CommandRun run = runAsPlayer(folder, {"--scores"});
        EXPECT_EQ(contentsOf(stateFolder()), before) << c.what;
        if (c.said.empty()) {
            EXPECT_EQ(run.status, 0) << c.what;
            EXPECT_EQ(run.err, "") << c.what;
            EXPECT_TRUE(run.out.starts_with("Hall of fame: the best 1 of 1 games\n")) << c.what << ": " << run.out;
        } else {
            EXPECT_EQ(run.status, 1) << c.what;
            EXPECT_EQ(run.err, "ombrix: the hall of fame " + hallFile().string() + " cannot be read: " + c.said + "\n")
                << c.what;
            EXPECT_EQ(run.out, "") << c.what;
        }
    }
}

// A state folder that is not the player's alone holds no hall of theirs: --scores shows nothing
// of it and says why, whether another user (root, whom the walk to it lets pass) owns it or
// others may write in it.
TEST_F(HallOfFameTest, ScoresShowsNoHallOfAFolderThatIsNotThePlayersAlone)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the player is another user than the test, which root can make";
    const auto readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec;
    const struct {
        std::string_view what;
        bool players;
        fs::perms mode;
        std::string_view said;
    } cases[] = {
        {"root's, readable by all", false, readable, " belongs to another user"},
        {"the player's, the group may write", true, fs::perms::owner_all | fs::perms::group_all,
         " may be written by others"},
        {"the player's, anyone may write", true, fs::perms::all | fs::perms::sticky_bit, " may be written by others"},
    };
    for (const auto& c : cases) {
        makeHall("ombrix hall of fame 1\nwon 5 10 7 8 9 1 Ann\n");
        fs::permissions(hallFile(),
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
                        fs::perm_options::replace);
        if (c.players)
            giveToPlayer(stateFolder());
        fs::permissions(stateFolder(), c.mode, fs::perm_options::replace);
        const auto before = contentsOf(stateFolder());
        const CommandRun run = runAsPlayer(folder, {"--scores"});
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(run.out, "") << c.what;
        EXPECT_EQ(run.err,
                  "ombrix: the hall of fame is not used: " + stateFolder().string() + std::string(c.said) + "\n")
            << c.what;
        EXPECT_EQ(contentsOf(stateFolder()), before) << c.what;
    }
}

// A game enters no hall of another version, which is left as it is; a hall of this version
// that is damaged (CR LF line ends) is set aside and a new one begun.
TEST_F(HallOfFameTest, AGameLeavesAHallOfAnotherVersionAloneAndSetsADamagedOneAside)
{
    plantGame("death", false, 3);
    const struct {
        std::string text;
        bool entered;
        std::string said;
    } cases[] = {
        {"ombrix hall of fame 2\nwhat comes later\n", false,
         "ombrix: your game could not be entered in the hall of fame: " + hallFile().string() +
             " cannot be read: it is of another version of ombrix (ombrix hall of fame 2); it is left as it is\n"},
        {"ombrix hall of fame 1\r\nwon 5 10 7 8 9 1 Ann\r\n", true,
         "ombrix: the hall of fame " + hallFile().string() +
             " is damaged (its lines end in CR LF, not LF); it is "
             "set aside as "},
    };
    for (const auto& c : cases) {
        makeHall(c.text);
        const std::string last = play("Sam", (folder / "death").string(), false);
        EXPECT_NE(lastErrors.find(c.said), std::string::npos) << lastErrors;
        EXPECT_EQ(last.find("in the hall of fame") != std::string::npos, c.entered) << last;
        if (c.entered) {
            const std::vector<fs::path> aside = setAside();
            ASSERT_EQ(aside.size(), 1U);
            EXPECT_EQ(readFile(aside[0]), c.text);
            const HallReading reading = readHall(readFile(hallFile()));
            ASSERT_TRUE(reading.entries) << reading.refusal;
            EXPECT_EQ(reading.entries->size(), 1U);
        } else {
            EXPECT_EQ(readFile(hallFile()), c.text);
            EXPECT_TRUE(setAside().empty());
        }
    }
}

// A hall another program keeps locked is waited for a few seconds, and then the game ends as
// it would, without its entry, saying so.
TEST_F(HallOfFameTest, AGameWaitsForALockedHallOnlyAWhile)
{
    plantGame("death", false, 3);
    makeHall("");
    const HeldLock held(lockFile());
    const std::string last = play("Sam", (folder / "death").string(), false);
    EXPECT_EQ(last.find("in the hall of fame"), std::string::npos) << last;
    EXPECT_NE(lastErrors.find("ombrix: your game could not be entered in the hall of fame: it is locked by another "
                              "program (" +
                              lockFile().string() + ")\n"),
              std::string::npos)
        << lastErrors;
    EXPECT_FALSE(fs::exists(hallFile()));
}

// A stop signal while the game waits for the hall's lock ends it at once, as at any other wait.
TEST_F(HallOfFameTest, AStopSignalEndsTheWaitForALockedHall)
{
    plantGame("death", false, 3);
    makeHall("");
    const HeldLock held(lockFile());
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        const auto program = start();
        playUntilLast(*program, "Sam", (folder / "death").string(), false);
        program->send("x");
        ASSERT_TRUE(waitUntilHoldsOpen(program->programPid(), lockFile())) << "the game never came to the lock";
        program->signal(signal);
        EXPECT_EQ(program->finish(), 128 + signal) << signal;
        EXPECT_EQ(program->errors().find("locked by another program"), std::string::npos) << program->errors();
        EXPECT_FALSE(fs::exists(hallFile()));
    }
}

// The lock is the folder's own file: a link planted in its place is never followed, and what
// it points at is never made.
TEST_F(HallOfFameTest, ALockThatIsALinkIsNeverFollowed)
{
    plantGame("death", false, 3);
    makeHall("");
    fs::create_symlink(folder / "planted", lockFile());
    const std::string last = play("Sam", (folder / "death").string(), false);
    EXPECT_NE(lastErrors.find("its lock " + lockFile().string() + " could not be taken: "), std::string::npos)
        << lastErrors;
    EXPECT_FALSE(fs::exists(folder / "planted"));
    EXPECT_FALSE(fs::exists(hallFile()));

    writeFile(hallFile(), "ombrix hall of fame 1\nwon 5 10 7 8 9 1 Ann\n");
    const CommandRun shown = runCommand({"--scores"});
    EXPECT_EQ(shown.status, 1) << shown.out;
    EXPECT_FALSE(fs::exists(folder / "planted"));
}

// Wide numbers keep a blank between the columns; a date has four digits of year, or is unknown;
// the words say "1 key" and "an unknown date".
TEST_F(HallOfFameTest, ScoresKeepColumnsApartAndDatesInFourDigits)
{
    setenv("TZ", "UTC0", 1);
    const struct {
        std::string_view what;
        std::string game; // its line in the hall
        std::string row;  // a pattern for its row in the table
        std::string words;
    } cases[] = {
        {"a score of 12 digits", "won 123456789012 10 7 8 9 0 Ann",
         R"(   1 123,456,789,012 +10 +7  1970-01-01 00:00  won +Ann)",
         "1st: Ann, won, with a score of 123,456,789,012, 10 keys and 7 life, on 1970-01-01 00:00."},
        {"keys, life and a room of many digits", "killed 5 2147483647 -2147483648 -2147483648 2147483647 0 Ann",
         R"(   1 +5 2147483647 -2147483648  1970-01-01 00:00  killed in \(-2147483648,2147483647\) Ann)",
         "with a score of 5, 2147483647 keys and -2147483648 life, on 1970-01-01 00:00."},
        {"the year 0", "won 5 1 1 8 9 -62135640000 Ann", R"(   1 +5 +1 +1  0000-12-31 12:00  won +Ann)",
         "with a score of 5, 1 key and 1 life, on 0000-12-31 12:00."},
        {"the year 10000", "won 5 2 1 8 9 253402300800 Ann", R"(   1 +5 +2 +1  unknown date      won +Ann)",
         "with a score of 5, 2 keys and 1 life, on an unknown date."},
    };
    for (const auto& c : cases) {
        makeHall("ombrix hall of fame 1\n" + c.game + "\n");
        const CommandRun table = runCommand({"--scores"});
        EXPECT_TRUE(containsMatch(table.out, "\n" + c.row + "\n$")) << c.what << ":\n" << table.out;
        const CommandRun words = runCommand({"--scores", "--plain"});
        EXPECT_NE(words.out.find(c.words + "\n"), std::string::npos) << c.what << ":\n" << words.out;
    }
    unsetenv("TZ");
}

// The command the player typed is the one named: after a game, where it placed, and after a
// refused command line, where to find help.
TEST_F(HallOfFameTest, TheCommandTypedIsTheOneNamed)
{
    plantGame("death", false, 3);
    const std::string typed = "./my games/ombrix";
    const auto program = std::make_unique<RunningProgram>(
        folder.string(), std::vector<std::string>{}, Streams::Terminal,
        std::vector<std::string>{"bash", "-c", "exec -a '" + typed + "' \"$0\" \"$@\""});
    playUntilLast(*program, "Sam", (folder / "death").string(), false);
    program->takeRecent();
    program->send("x");
    EXPECT_EQ(program->finish(), 0);
    EXPECT_NE(program->takeRecent().find("is 1st of 1 in the hall of fame: \"" + typed + "\" --scores\r\n"),
              std::string::npos)
        << program->transcript();

    const CommandRun refused = runAsPlayer(folder, {"--bogus"}, typed);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "ombrix: unknown option '--bogus'; try '\"" + typed + "\" --help'\n");
}

// --scores shows the best ten, in a table or in words, each once and in its order, and says how
// many the hall holds; a hall of fewer shows them all.
TEST_F(HallOfFameTest, ScoresShowsTheBestTenOfAnyHall)
{
    constexpr std::array<std::string_view, 10> ordinals{"1st", "2nd", "3rd", "4th", "5th",
                                                        "6th", "7th", "8th", "9th", "10th"};
    for (const std::size_t count : {std::size_t{1}, std::size_t{3}, std::size_t{10}, std::size_t{11}, hallSize}) {
        SCOPED_TRACE(std::to_string(count) + " games");
        std::string hall = "ombrix hall of fame 1\n";
        for (std::size_t i = 0; i < count; ++i)
            hall += "won " + std::to_string(1234 + 1000 * (count - i)) + " 10 7 8 9 1 p" + std::to_string(i + 1) + "\n";
        makeHall(hall);
        const std::size_t shown = std::min<std::size_t>(count, 10);
        std::string table = "Hall of fame: the best " + std::to_string(shown) + " of " + std::to_string(count) +
                            " games\n\nRank      Score  Keys  Life  Date              Ended            Name\n";
        std::string words = "The hall of fame holds " + std::to_string(count) + (count == 1 ? " game" : " games") +
                            "; the best " + std::to_string(shown) + " follow.\n";
        for (std::size_t i = 0; i < shown; ++i) {
            const std::string points =
                replaceMatches(std::to_string(1234 + 1000 * (count - i)), R"(\B(?=(\d{3})+$))", ",");
            const std::string name = "p" + std::to_string(i + 1);
            table += std::string(i + 1 < 10 ? "   " : "  ") + std::to_string(i + 1) +
                     std::string(11 - points.size(), ' ') + points + "    10     7  .{16}  won              " + name +
                     "\n";
            words += std::string(ordinals[i]) + ": " + name + ", won, with a score of " + points +
                     ", 10 keys and 7 life, on .{16}\\.\n";
        }
        const CommandRun asTable = runCommand({"--scores"});
        EXPECT_EQ(asTable.status, 0) << asTable.err;
        EXPECT_TRUE(matchesWhole(asTable.out, table)) << asTable.out;
        const CommandRun inWords = runCommand({"--scores", "--plain"});
        EXPECT_EQ(inWords.status, 0) << inWords.err;
        EXPECT_TRUE(matchesWhole(inWords.out, words)) << inWords.out;
    }
}

// A reader that has all it wanted (`ombrix --scores | head -1`) is no failure.
TEST_F(HallOfFameTest, ScoresEndsQuietlyWhenItsReaderHasGone)
{
    makeHall("ombrix hall of fame 1\nwon 5 10 7 8 9 1 Ann\n");
    giveToPlayer(stateFolder());
    const CommandRun run = runAsPlayer(folder, {"--scores"}, "ombrix", true);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}

// A replay watched at a terminal shows the game's end as it was, and enters nothing: the game
// was entered when it was played.
TEST_F(HallOfFameTest, AReplayAtATerminalEntersNothing)
{
    plantGame("death", false, 3);
    const std::string record = (folder / "death.rec").string();
    {
        RunningProgram program(folder.string(), {"--record", record}, Streams::Terminal);
        playUntilLast(program, "Rae", (folder / "death").string(), false);
        program.send("x");
        EXPECT_EQ(program.finish(), 0);
    }
    const std::string entered = readFile(hallFile());
    const HallReading reading = readHall(entered);
    ASSERT_TRUE(reading.entries) << reading.refusal;
    ASSERT_EQ(reading.entries->size(), 1U);
    RunningProgram replay(folder.string(), {"--replay", record, "--speed", "0"}, Streams::Terminal);
    EXPECT_EQ(replay.finish(), 0);
    EXPECT_NE(replay.transcript().find("Ooops! Your dead! Try harder next time."), std::string::npos)
        << replay.transcript();
    EXPECT_EQ(replay.transcript().find("in the hall of fame"), std::string::npos) << replay.transcript();
    EXPECT_EQ(readFile(hallFile()), entered);
}

// The placing line's words: the rank's ordinal (11th to 13th as in English), the score with
// its thousands apart, and the 100th place still a place.
TEST(HallOfFameFile, PlacingWordsSayTheRankAndTheScore)
{
    const struct {
        std::int64_t points;
        std::size_t rank;
        std::size_t count;
        const char* said;
    } cases[] = {
        {0, 1, 1, "Your score of 0 is 1st of 1 in the hall of fame"},
        {999, 2, 2, "Your score of 999 is 2nd of 2 in the hall of fame"},
        {1000, 3, 3, "Your score of 1,000 is 3rd of 3 in the hall of fame"},
        {1250, 4, 20, "Your score of 1,250 is 4th of 20 in the hall of fame"},
        {123456, 11, 20, "Your score of 123,456 is 11th of 20 in the hall of fame"},
        {1234567, 12, 20, "Your score of 1,234,567 is 12th of 20 in the hall of fame"},
        {-1250, 13, 20, "Your score of -1,250 is 13th of 20 in the hall of fame"},
        {5, 21, 30, "Your score of 5 is 21st of 30 in the hall of fame"},
        {5, 22, 30, "Your score of 5 is 22nd of 30 in the hall of fame"},
        {5, 23, 30, "Your score of 5 is 23rd of 30 in the hall of fame"},
        {5, 100, 100, "Your score of 5 is 100th of 100 in the hall of fame"},
        {5, 0, 100, "Your score of 5 is not among the 100 best in the hall of fame"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(placingWords(c.points, c.rank, c.count), c.said);
}

// The 100th game has a place; the one after a full hall of better games has none.
TEST(HallOfFameFile, TheHundredthGameIsKeptAndTheNextBelowItIsNot)
{
    std::vector<HallEntry> entries;
    for (std::size_t i = 0; i + 1 < hallSize; ++i)
        placeEntry(entries, {true, 1000, 10, 1, 8, 9, 50, "x"});
    EXPECT_EQ(placeEntry(entries, {false, 0, 0, 0, 0, 0, 1, "hundredth"}), hallSize);
    ASSERT_EQ(entries.size(), hallSize);
    EXPECT_EQ(entries.back().name, "hundredth");
    EXPECT_EQ(placeEntry(entries, {false, 0, 0, 0, 0, 0, 2, "late"}), 0U);
    EXPECT_EQ(entries.size(), hallSize);
    EXPECT_EQ(entries.back().name, "hundredth");
}

// Two games alike in every way that ranks, ended in the same second: the one entered first keeps
// its place.
TEST(HallOfFameFile, ATieGoesToTheGameAlreadyThere)
{
    std::vector<HallEntry> entries;
    EXPECT_EQ(placeEntry(entries, {false, 50, 1, 0, 2, 3, 100, "first"}), 1U);
    EXPECT_EQ(placeEntry(entries, {false, 50, 1, 0, 2, 3, 100, "second"}), 2U);
    EXPECT_EQ(placeEntry(entries, {true, 50, 10, 1, 8, 9, 100, "won"}), 1U);
    EXPECT_EQ(placeEntry(entries, {true, 50, 10, 1, 8, 9, 100, "won too"}), 2U);
    ASSERT_EQ(entries.size(), 4U);
    EXPECT_EQ(entries[2].name, "first");
    EXPECT_EQ(entries[3].name, "second");
}

TEST(HallOfFameFile, ReadsWhatItWritesAndRefusesTheRest)
{
    std::vector<HallEntry> entries;
    EXPECT_EQ(placeEntry(entries, {false, 50, 1, 0, 2, 3, 200, "b"}), 1U);
    EXPECT_EQ(placeEntry(entries, {true, 10, 10, 4, 8, 9, 300, "a\\\n"}), 1U);
    EXPECT_EQ(placeEntry(entries, {false, 50, 1, 0, 2, 3, 100, "c"}), 2U) << "the earlier game first";
    const HallReading back = readHall(hallText(entries));
    ASSERT_TRUE(back.entries) << back.refusal;
    ASSERT_EQ(back.entries->size(), 3U);
    EXPECT_EQ((*back.entries)[0].name, "a\\\n");
    EXPECT_EQ((*back.entries)[1].name, "c");

    for (std::size_t i = 0; i < hallSize; ++i)
        placeEntry(entries, {true, 1000, 10, 1, 8, 9, 50, "x"});
    EXPECT_EQ(entries.size(), hallSize);
    EXPECT_EQ(placeEntry(entries, {false, 0, 0, 0, 0, 0, 1, "late"}), 0U) << "below the 100th";

    const struct {
        std::string_view what;
        std::string text;
    } refused[] = {
        {"foreign", "hello\n"},
        {"no line end", "ombrix hall of fame 1\nwon 1 1 1 1 1 1 a"},
        {"out of order", "ombrix hall of fame 1\nkilled 1 1 1 1 1 1 a\nwon 1 1 1 1 1 1 b\n"},
        {"a bad number", "ombrix hall of fame 1\nwon 1x 1 1 1 1 1 a\n"},
        {"a bare control character", "ombrix hall of fame 1\nwon 1 1 1 1 1 1 a\x1b\n"},
    };
    for (const auto& c : refused)
        EXPECT_FALSE(readHall(c.text).entries) << c.what;

    // Only a hall that says it is of another version is left as it is by a game.
    const std::pair<std::string_view, bool> versions[] = {
        {"ombrix hall of fame 2\n", true},    {"ombrix hall of fame 0\nwon x\n", true},
        {"ombrix hall of fame 01\n", false},  {"ombrix hall of fame 1\r\n", false},
        {"ombrix hall of fame two\n", false}, {"ombrix hall of fame", false},
    };
    for (const auto& [text, other] : versions) {
        const HallReading reading = readHall(text);
        EXPECT_FALSE(reading.entries) << text;
        EXPECT_EQ(reading.otherVersion, other) << text;
    }
}

} // namespace
