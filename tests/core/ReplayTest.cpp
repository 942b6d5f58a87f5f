// Records and replays through the built program: a piped session played again from its record
// gives the same bytes, and a record that is not whole or not of this game is refused.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "Support.h"
#include "core/Game.h"
#include "core/Random.h"
#include "core/Replay.h"
#include "menu/SavedGameFile.h"
#include "support/CommandRun.h"
#include "support/Patterns.h"
#include "support/RunningProgram.h"

namespace fs = std::filesystem;

namespace {

class ReplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = makeTemporaryFolder("ombrix-replay");
        setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("XDG_STATE_HOME");
        fs::remove_all(folder);
    }

    fs::path keptFolder() const { return folder / "state" / "ombrix"; }
    std::string path(std::string_view name) const { return (folder / name).string(); }

    // A kept game, as a stop signal leaves one: the start of seed 3's game, moved and with a key.
    void plantKeptGame() const
    {
        game = GameState{};
        seedRandom(3);
        startUp();
        game.playerName = "Kim";
        game.keys = 1;
        fs::create_directories(keptFolder());
        fs::permissions(keptFolder(), fs::perms::owner_all, fs::perm_options::replace);
        writeFile(keptFolder() / "kept-1000-00ff.sav", savedGameText(game));
        game = GameState{};
    }

    std::vector<fs::path> filesIn(const fs::path& where) const
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(where))
            files.push_back(entry.path());
        std::ranges::sort(files);
        return files;
    }

    fs::path folder;
};

struct ProgramEnd {
    int status;                               // as RunningProgram::finish gives it
    std::chrono::steady_clock::time_point at; // when its output ended and it was waited for
};

// Programs started one after another, finished side by side: each in a thread of its own, so
// that its end is seen when it comes. (They are started beforehand, in the test's own thread, so
// that no program is forked while other threads run.)
std::vector<ProgramEnd> finishSideBySide(const std::vector<std::unique_ptr<RunningProgram>>& programs)
{
    std::vector<std::future<ProgramEnd>> finishing;
    for (const auto& program : programs)
        finishing.push_back(std::async(std::launch::async, [&program] {
            const int status = program->finish();
            return ProgramEnd{status, std::chrono::steady_clock::now()};
        }));
    std::vector<ProgramEnd> ends;
    for (auto& end : finishing)
        ends.push_back(end.get());
    return ends;
}

// A resumed kept game, a save, a failed save, a load and a failed load: the replay, with every
// file the session touched gone, writes the same bytes and makes no file at all.
TEST_F(ReplayTest, PipedSessionReplaysByteForByte)
{
    plantKeptGame();
    const std::string saved = path("saved");
    const std::string typed = lines({"e", "m",
                                     "s", saved,
                                     "",  "n",
                                     "n", "m",
                                     "s", path("none/there"),
                                     "",  "m",
                                     "l", saved,
                                     "",  "m",
                                     "l", path("missing"),
                                     "",  "w",
                                     "m", "e",
                                     "",  ""});
    const CommandRun original = runCommand({"--resume", "--record", path("game.rec")}, typed);
    ASSERT_EQ(original.status, 0) << original.err;
    ASSERT_NE(original.out.find("Saved\r\n"), std::string::npos);
    ASSERT_NE(original.out.find("Loaded\r\n"), std::string::npos);
    ASSERT_NE(original.out.find("Could not save "), std::string::npos);
    ASSERT_NE(original.out.find("Could not load "), std::string::npos);
    ASSERT_FALSE(fs::exists(keptFolder() / "kept-1000-00ff.sav")) << "resumed";
    const std::string record = readFile(path("game.rec"));
    EXPECT_TRUE(record.starts_with("ombrix record 1\ngame " OMBRIX_VERSION "\nseed ")) << record.substr(0, 60);
    EXPECT_TRUE(record.find("\nresume Kim\\r\\n") != std::string::npos) << "the kept game's state is in the record";

    fs::remove(saved + ".sav");
    fs::create_directories(folder / "replay");
    fs::rename(path("game.rec"), folder / "replay" / "game.rec");
    const std::vector<fs::path> before = filesIn(folder);
    const CommandRun replayed = runCommand({"--replay", (folder / "replay" / "game.rec").string(), "--speed", "0"});
    EXPECT_EQ(replayed.status, 0);
    EXPECT_EQ(replayed.err, "");
    EXPECT_TRUE(replayed.out == original.out) << "the replay differs from the original";
    EXPECT_EQ(filesIn(folder), before) << "a replay writes no file";
}

// A `--resume` that found nothing, replayed by someone else: the replay read no folder, so it
// names none (the viewer's own would say nothing of where the record's player looked).
TEST_F(ReplayTest, AFailedResumeReplaysWithoutNamingAFolder)
{
    const CommandRun original = runCommand({"--resume", "--record", path("game.rec")});
    ASSERT_EQ(original.status, 1);
    ASSERT_EQ(original.err, "ombrix: no kept game to resume in " + keptFolder().string() + "\n");
    ASSERT_NE(readFile(path("game.rec")).find("\nresume-failed"), std::string::npos);

    setenv("XDG_STATE_HOME", (folder / "viewer").c_str(), 1);
    const CommandRun replayed = runCommand({"--replay", path("game.rec"), "--speed", "0"});
    EXPECT_EQ(replayed.status, 1);
    EXPECT_EQ(replayed.out, original.out);
    EXPECT_EQ(replayed.err, "ombrix: no kept game to resume\n");
}

// A new game with the clock's seed: the record holds the seed that was drawn.
TEST_F(ReplayTest, ClockSeededGameReplays)
{
    const std::string typed = lines({"", "Ann", "", "n", "e", "e", "n", "i", "", "m", "e", "", ""});
    const CommandRun original = runCommand({"--record", path("game.rec")}, typed);
    ASSERT_EQ(original.status, 0) << original.err;
    const CommandRun replayed = runCommand({"--replay=" + path("game.rec"), "--speed=0"});
    EXPECT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_TRUE(replayed.out == original.out);
}

// A record is written as the game goes: a game stopped by a signal leaves every line it read.
TEST_F(ReplayTest, StoppedGameLeavesAWholeRecord)
{
    RunningProgram program(folder.string(), {"--seed", "5", "--record", "game.rec"});
    program.readUntil("Press enter to continue");
    program.send("");
    program.readUntil("Hello. Please enter your name : ");
    program.send("Zoe \\ \x1b[31m");
    program.readUntil("Press enter to continue\r\n");
    program.send("");
    program.readUntil("Enter your choice then press enter : ");
    program.send("n");
    program.readUntil("Enter your choice then press enter : ");
    program.signal(SIGTERM);
    EXPECT_EQ(program.finish(), 128 + SIGTERM);
    const std::string record = readFile(folder / "game.rec");
    const RecordReading reading = readRecord(record);
    ASSERT_TRUE(reading.record) << reading.refusal;
    EXPECT_EQ(reading.record->seed, 5U);
    ASSERT_EQ(reading.record->entries.size(), 4U);
    EXPECT_EQ(reading.record->entries[1].text, "Zoe \\ \x1b[31m");
    EXPECT_NE(record.find(" Zoe \\\\ \\x1b[31m\n"), std::string::npos) << "escaped, one line each";
    EXPECT_EQ(reading.record->entries[3].text, "n");
}

// A line's time in the record is counted from the record's start, so that a replay finds each
// gap between two lines: the waits the test makes before its answers are all in the times.
// (The program reads a line after the test sends it, and had read the one before ahead of the
// prompt the test waited for: each gap is at least the test's wait, however busy the machine.)
TEST_F(ReplayTest, RecordedTimesCountFromTheStart)
{
    const std::string_view choice = "Enter your choice then press enter : ";
    RunningProgram program(folder.string(), {"--seed", "5", "--record", "game.rec"});
    const std::vector<std::string> answers = {"", "Ann", "", "q", "q"};
    const std::vector<std::string_view> prompts = {
        "Press enter to continue", "Hello. Please enter your name : ", "Press enter to continue\r\n", choice, choice};
    std::vector<std::int64_t> waited; // ms before each answer after the first
    for (std::size_t i = 0; i < answers.size(); ++i) {
        program.readUntil(prompts[i]);
        if (i > 0) {
            const auto from = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            waited.push_back(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from).count());
        }
        program.send(answers[i]);
    }
    program.readUntil(choice);
    program.signal(SIGTERM);
    EXPECT_EQ(program.finish(), 128 + SIGTERM);
    const RecordReading reading = readRecord(readFile(folder / "game.rec"));
    ASSERT_TRUE(reading.record) << reading.refusal;
    const std::vector<RecordEntry>& entries = reading.record->entries;
    ASSERT_EQ(entries.size(), answers.size());
    std::int64_t before = 0; // all the waits up to a line
    for (std::size_t i = 1; i < entries.size(); ++i) {
        before += waited[i - 1];
        EXPECT_GE(entries[i].millis - entries[i - 1].millis, waited[i - 1]) << "line " << i + 4;
        EXPECT_GE(entries[i].millis, before) << "line " << i + 4;
    }
}

// The pauses are the recorded ones divided by the speed, and never more than 2 s. The replays
// run side by side, each timed from its own start to its own end.
TEST_F(ReplayTest, PausesFollowTheSpeed)
{
    const std::string record = recordHeader(1) + "line 0 \nline 1200 Ann\nline 601200 \nline 1201200 n\n";
    writeFile(folder / "slow.rec", record);
    const struct {
        std::string speed;
        double atLeast;
        double below;
    } cases[] = {{"1", 5.2, 60}, {"0.5", 6.0, 60}, {"4", 4.3, 60}, {"0", 0, 4.0}};
    std::vector<std::chrono::steady_clock::time_point> starts;
    std::vector<std::unique_ptr<RunningProgram>> replays;
    for (const auto& c : cases) {
        starts.push_back(std::chrono::steady_clock::now());
        replays.push_back(std::make_unique<RunningProgram>(
            folder.string(), std::vector<std::string>{"--replay", path("slow.rec"), "--speed", c.speed}));
    }
    const std::vector<ProgramEnd> ends = finishSideBySide(replays);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const std::chrono::duration<double> took = ends[i].at - starts[i];
        EXPECT_EQ(ends[i].status, 0) << c.speed;
        EXPECT_NE(replays[i]->transcript().find("Hello. Please enter your name : "), std::string::npos) << c.speed;
        // 1.2 s, then twice 600 s at the recorded pace: 1.2 + 2 + 2 s; at half the pace 2 + 2 + 2; at
        // 4 times 0.3 + 2 + 2; at once well below any of them, however busy the machine.
        EXPECT_GE(took.count(), c.atLeast - 0.1) << c.speed;
        EXPECT_LT(took.count(), c.below) << c.speed;
    }
}

// Each refused with status 2 and one line naming the problem, before anything is played.
TEST_F(ReplayTest, RefusesRecordsThatAreNotWholeOrNotOfThisGame)
{
    const std::string head = recordHeader(9);
    const struct {
        std::string_view what;
        std::string text;
        std::string_view problem;
    } cases[] = {
        {"no record", "hello\n", "not an ombrix record"},
        {"empty", "", "not an ombrix record"},
        {"another format", "ombrix record 2\n" + head.substr(16), "a record of another format"},
        {"another game", "ombrix record 1\ngame 0.1\nseed 9\n", "not made by this game (game 0.1; this is game"},
        {"no seed", "ombrix record 1\ngame " OMBRIX_VERSION "\nseed -1\n", "line 3: not the seed"},
        {"cut short", head + "line 0 \nline 5 An", "cut short: line 5 has no line end"},
        {"a planted path", head + "line 0 \nload-file /etc/passwd\n", "line 5: not a record entry"},
        {"a path for a save", head + "save /tmp/planted\n", "line 4: unexpected words after save"},
        {"a bare control character", head + "line 0 \x1b[2J\n", "line 4: a malformed escape"},
        {"a broken escape", head + "line 0 \\q\n", "line 4: a malformed escape"},
        {"time running back", head + "line 50 \nline 40 Ann\n", "line 5: a line without its time"},
        {"a resume mid-game", head + "line 0 \nresume x\n", "line 5: a resumed game after the start"},
        {"two lines, no seed", "ombrix record 1\ngame " OMBRIX_VERSION "\n", "cut short before its seed"},
        {"a line no game reads", head + "line 0 " + std::string(longestLine + 1, 'a') + "\n",
         "line 4: a line longer than a game reads (4096 bytes)"},
        {"a load larger than a game loads", head + "line 0 \nload " + std::string(64 * 1024 + 1, 'a') + "\n",
         "line 5: a saved game larger than a game loads (65536 bytes)"},
        {"a resume larger than a game loads", head + "resume " + std::string(64 * 1024 + 1, 'a') + "\n",
         "line 4: a saved game larger than a game loads (65536 bytes)"},
    };
    for (const auto& c : cases) {
        writeFile(folder / "bad.rec", c.text);
        const CommandRun run = runCommand({"--replay", path("bad.rec"), "--speed", "0"});
        EXPECT_EQ(run.status, 2) << c.what;
        EXPECT_EQ(run.out, "") << c.what;
        EXPECT_TRUE(run.err.starts_with("ombrix: cannot replay " + path("bad.rec") + ": " + std::string(c.problem)))
            << c.what << ": " << run.err;
        EXPECT_EQ(std::ranges::count(run.err, '\n'), 1) << c.what << ": " << run.err;
    }
    EXPECT_FALSE(fs::exists("/tmp/planted"));
    const CommandRun missing = runCommand({"--replay", path("none.rec")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "ombrix: cannot replay " + path("none.rec") + ": No such file or directory\n");
}

// A record whose entries the game does not ask for in that order (edited, or of a changed game)
// stops where they part, with status 2; so does a resumed game that is no saved game.
TEST_F(ReplayTest, StopsWhereTheGamePartsFromTheRecord)
{
    const std::string head = recordHeader(9);
    const struct {
        std::string_view what;
        std::string text;
        std::string_view problem;
    } cases[] = {
        {"a save for a line", head + "line 0 \nsave\n", "which reads a line at line 5 of the record"},
        {"a line for a load", head + "line 0 \nline 0 Ann\nline 0 \nline 0 l\nline 0 x\nline 0 \n",
         "which loads a game at line 9 of the record"},
        {"a damaged resumed game", head + "resume Ann\\r\\n\n", "its resumed game cannot be read"},
        {"an end where the game loads", head + "line 0 \nline 0 Ann\nline 0 \nline 0 l\nline 0 x\n",
         "the record ends where the game loads a game"},
    };
    for (const auto& c : cases) {
        writeFile(folder / "bad.rec", c.text);
        const CommandRun run = runCommand({"--replay", path("bad.rec"), "--speed", "0"});
        EXPECT_EQ(run.status, 2) << c.what;
        EXPECT_NE(run.err.find(c.problem), std::string::npos) << c.what << ": " << run.err;
        EXPECT_EQ(std::ranges::count(run.err, '\n'), 1) << c.what << ": " << run.err;
    }
}

TEST_F(ReplayTest, CommandLineRefusesOptionsThatDoNotGoTogether)
{
    const struct {
        std::vector<std::string> arguments;
        std::string_view problem;
    } cases[] = {
        {{"--replay", "a", "--record", "b"}, "--replay writes no file, so not with --record"},
        {{"--replay", "a", "--seed", "3"}, "--replay plays its record's game"},
        {{"--replay", "a", "--resume"}, "--replay plays its record's game"},
        {{"--resume", "--replay=a"}, "--replay plays its record's game"},
        {{"--speed", "2"}, "--speed is for --replay"},
        {{"--replay", "a", "--speed", "fast"}, "invalid speed 'fast'"},
        {{"--replay", "a", "--speed", "-1"}, "invalid speed '-1'"},
        {{"--replay", "a", "--speed", "1001"}, "invalid speed '1001'"},
        {{"--record", "b", "--replay", "a"}, "--replay writes no file, so not with --record"},
        {{"--replay", "a", "--speed", "0.5", "--seed", "3"}, "--replay plays its record's game"},
        {{"--speed=0.5"}, "--speed is for --replay"},
        {{"--record", "b", "--speed", "0"}, "--speed is for --replay"},
        {{"--replay", "a", "--speed", "0.0005"}, "invalid speed '0.0005'"},
        {{"--record="}, "option '--record' needs a file name"},
        {{"--replay="}, "option '--replay' needs a file name"},
        {{"--scores", "--seed", "3"}, "--scores shows the hall of fame and plays no game"},
        {{"--scores", "--resume"}, "--scores shows the hall of fame and plays no game"},
        {{"--scores", "--record", "b"}, "--scores shows the hall of fame and plays no game"},
        {{"--replay", "a", "--scores"}, "--scores shows the hall of fame and plays no game"},
    };
    for (const auto& c : cases) {
        const CommandRun run = runCommand(c.arguments);
        EXPECT_EQ(run.status, 2) << c.problem;
        EXPECT_EQ(run.out, "") << c.problem;
        EXPECT_TRUE(run.err.starts_with("ombrix: " + std::string(c.problem))) << run.err;
        EXPECT_TRUE(run.err.ends_with("; try 'ombrix --help'\n")) << run.err;
    }
}

// A shared record's words for a failed load or save reach the viewer's screen made visible,
// never as the escape sequences they hold (a window's title, the clipboard, colours).
TEST_F(ReplayTest, RecordsWordsReachTheOutputMadeVisible)
{
    const auto entry = [](RecordKind kind, std::string_view text) {
        return recordEntryText({kind, 0, std::string(text)});
    };
    std::string record = recordHeader(2);
    for (const std::string_view line : {"", "Ann", "", "l", "x"})
        record += entry(RecordKind::Line, line);
    record += entry(RecordKind::LoadFailed, "\x1b]0;title\x07 and \x1b]52;c;aGVsbG8=\x07");
    for (const std::string_view line : {"", "n", "m", "s", "y"})
        record += entry(RecordKind::Line, line);
    record += entry(RecordKind::SaveFailed, "\x1b[31mred");
    record += entry(RecordKind::Line, "");
    writeFile(folder / "shared.rec", record);
    for (const OutputTo to : {OutputTo::File, OutputTo::Terminal}) {
        SCOPED_TRACE(to == OutputTo::File ? "piped" : "at a terminal");
        const CommandRun run = runCommand({"--replay", path("shared.rec"), "--speed", "0"}, "", to);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("Could not load x.sav: ^[]0;title^G and ^[]52;c;aGVsbG8=^G\r\n"), std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("Could not save y.sav: ^[[31mred\r\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "a raw escape";
        EXPECT_EQ(run.out.find('\x07'), std::string::npos) << "a raw bell";
    }
}

// The system's words for a failure reach the screen made visible, as all words from outside do:
// here a library's own, which hold escape sequences, for a record, a replay, the hall of fame's
// folder and the output.
TEST_F(ReplayTest, TheSystemsWordsForAFailureAreShownMadeVisible)
{
    writeFile(folder / "a-file", "");
    setenv("XDG_STATE_HOME", path("a-file").c_str(), 1); // a folder that is a file, for --scores
    const struct {
        std::vector<std::string> arguments;
        OutputTo to;
        int status;
        std::string said; // before the system's words
    } cases[] = {
        {{"--record", path("none/game.rec")},
         OutputTo::File,
         1,
         "ombrix: cannot record to " + path("none/game.rec") + ": "},
        {{"--replay", path("none.rec")}, OutputTo::File, 2, "ombrix: cannot replay " + path("none.rec") + ": "},
        {{"--scores"},
         OutputTo::File,
         1,
         "ombrix: the hall of fame's folder " + path("a-file/ombrix") + " could not be opened: "},
        {{"--version"}, OutputTo::FullDisk, 1, "ombrix: cannot write to standard output: "},
    };
    const char* sanitizerBefore = std::getenv("ASAN_OPTIONS");
    const std::string sanitizer = sanitizerBefore == nullptr ? "" : sanitizerBefore;
    // The preloaded library comes before the sanitizer's.
    setenv("ASAN_OPTIONS", (sanitizer + (sanitizer.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(), 1);
    setenv("LD_PRELOAD", OMBRIX_STRANGE_REASONS, 1);
    for (const auto& c : cases) {
        const CommandRun run = runCommand(c.arguments, "", c.to);
        EXPECT_EQ(run.status, c.status) << c.said;
        EXPECT_EQ(run.err, c.said + "^[]0;title^G^[[31mno way\n");
    }
    unsetenv("LD_PRELOAD");
    if (sanitizerBefore == nullptr)
        unsetenv("ASAN_OPTIONS");
    else
        setenv("ASAN_OPTIONS", sanitizer.c_str(), 1);
}

// In a sticky folder anyone may write, where the kernel may not guard links, a link another
// user planted is not followed to the player's own record.
TEST_F(ReplayTest, RecordFollowsNoLinkAnotherUserPlanted)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "another user's link is made as root";
    const std::string mine = recordHeader(7) + "line 0 \n";
    writeFile(folder / "mine.rec", mine);
    fs::create_directory(folder / "shared");
    fs::permissions(folder / "shared", fs::perms::all | fs::perms::sticky_bit);
    fs::create_symlink(folder / "mine.rec", folder / "shared" / "game.rec");
    ASSERT_EQ(lchown((folder / "shared" / "game.rec").c_str(), 65534, 65534), 0);
    const CommandRun run = runCommand({"--record", path("shared/game.rec")}, lines({"", "Ann", ""}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "ombrix: cannot record to " + path("shared/game.rec") + ": Permission denied\n");
    EXPECT_EQ(readFile(folder / "mine.rec"), mine);
    EXPECT_TRUE(fs::is_symlink(folder / "shared" / "game.rec"));
    EXPECT_EQ(filesIn(folder / "shared"), std::vector<fs::path>{folder / "shared" / "game.rec"}) << "nothing left";
}

// A file that is no record, a pipe, a device and a terminal are refused before the game, and
// left as they were.
TEST_F(ReplayTest, RecordRefusesWhatIsNoRecord)
{
    writeFile(folder / "notes.txt", "my notes\n");
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string terminalName = ptsname(terminal);
    const struct {
        std::string name;
        std::string_view problem;
    } cases[] = {
        {path("notes.txt"), "not a record (it does not begin with \"ombrix record \"), so it is left as it is"},
        {path("pipe"), "not a regular file"},
        {"/dev/null", "not a regular file"},
        {terminalName, "not a regular file"},
    };
    const std::vector<fs::path> before = filesIn(folder);
    for (const auto& c : cases) {
        const CommandRun run = runCommand({"--record", c.name}, lines({"", "Ann", ""}));
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_EQ(run.err, "ombrix: cannot record to " + c.name + ": " + std::string(c.problem) + "\n");
    }
    EXPECT_EQ(readFile(folder / "notes.txt"), "my notes\n");
    EXPECT_TRUE(fs::is_fifo(folder / "pipe"));
    EXPECT_TRUE(fs::is_character_file(terminalName));
    close(terminal);
    EXPECT_EQ(filesIn(folder), before) << "no file made, nor a temporary one";
}

// A record is replaced by a new one written beside it: another hard link keeps the old one,
// and nothing of the old, longer record is left at the new one's end. An empty file may be taken.
TEST_F(ReplayTest, RecordReplacesARecordOnlyWithANewFile)
{
    const std::string typed = lines({"", "Ann", "", "x", ""});
    const std::string longer = lines({"", std::string(200, 'L'), "", "q", "q", "q", "x", ""});
    ASSERT_EQ(runCommand({"--seed", "1", "--record", path("game.rec")}, longer).status, 0);
    const std::string first = readFile(folder / "game.rec");
    ASSERT_TRUE(first.starts_with(recordHeader(1))) << first;
    fs::create_hard_link(folder / "game.rec", folder / "kept.rec");
    writeFile(folder / "empty.rec", "");
    for (const std::string_view name : {"game.rec", "empty.rec"}) {
        const CommandRun run = runCommand({"--seed", "2", "--record", path(name)}, typed);
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string record = readFile(folder / name);
        EXPECT_TRUE(record.starts_with(recordHeader(2))) << name;
        const RecordReading reading = readRecord(record);
        ASSERT_TRUE(reading.record) << name << ": " << reading.refusal;
        std::vector<std::string> read;
        for (const RecordEntry& entry : reading.record->entries)
            read.push_back(entry.text);
        EXPECT_EQ(read, (std::vector<std::string>{"", "Ann", "", "x", ""})) << name << ": only the new game's lines";
        const CommandRun replayed = runCommand({"--replay", path(name), "--speed", "0"});
        EXPECT_EQ(replayed.status, 0) << replayed.err;
        EXPECT_TRUE(replayed.out == run.out) << name;
    }
    EXPECT_EQ(readFile(folder / "kept.rec"), first) << "the other link keeps the old record";
    EXPECT_EQ(filesIn(folder).size(), 3U) << "no temporary file left";
}

// One game at a time records into a file: a second is refused, and the first record stays whole.
TEST_F(ReplayTest, SecondGameCannotRecordIntoTheSameFile)
{
    RunningProgram first(folder.string(), {"--seed", "4", "--record", "game.rec"});
    first.readUntil("Press enter to continue");
    const CommandRun second = runCommand({"--seed", "5", "--record", path("game.rec")}, lines({"", "Bob", ""}));
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err,
              "ombrix: cannot record to " + path("game.rec") + ": another game is being recorded into it\n");
    first.send("");
    first.readUntil("Hello. Please enter your name : ");
    first.send("Ann");
    first.readUntil("Press enter to continue\r\n");
    first.send("");
    first.readUntil("Enter your choice then press enter : ");
    first.send("x");
    first.readUntilAny({"Press enter to continue", "Press enter to continue\r\n"});
    first.send("");
    ASSERT_EQ(first.finish(), 0) << first.errors();
    const CommandRun replayed = runCommand({"--replay", path("game.rec"), "--speed", "0"});
    EXPECT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_TRUE(replayed.out == first.transcript()) << "the first game's record is whole";
}

// A save that would land on the file being recorded is refused, and the record goes on whole.
TEST_F(ReplayTest, SaveCannotReplaceTheRecordBeingWritten)
{
    const std::string typed = lines({"", "Ann", "", "n", "m", "s", path("same"), "", "m", "e", "", ""});
    const CommandRun original = runCommand({"--seed", "6", "--record", path("same.sav")}, typed);
    EXPECT_EQ(original.status, 0) << original.err;
    EXPECT_NE(original.out.find("Could not save " + path("same.sav") + ": the game is being recorded into it\r\n"),
              std::string::npos);
    const CommandRun replayed = runCommand({"--replay", path("same.sav"), "--speed", "0"});
    EXPECT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_TRUE(replayed.out == original.out);
}

// A record that can no longer grow (a file-size limit, as a full disk) is taken back to its last
// whole entry and said once; the game goes on to its end, with status 1, and the record replays.
TEST_F(ReplayTest, RecordThatCannotGrowIsKeptWholeAndTheStatusTellsIt)
{
    // At most 1024 bytes for files the program writes (ulimit -f counts 512 or 1024 bytes).
    const std::vector<std::string> limited = {"sh", "-c", "ulimit -f 1 && exec \"$0\" \"$@\""};
    RunningProgram program(folder.string(), {"--seed", "8", "--record", "game.rec"}, Streams::Pipes, limited);
    program.readUntil("Press enter to continue");
    program.send("");
    program.readUntil("Hello. Please enter your name : ");
    program.send(std::string(1100, 'A')); // an entry the record cannot hold
    program.readUntil("Press enter to continue\r\n");
    program.send("");
    for (int round = 0; round < 3; ++round) { // more lines, none of which is written
        program.readUntil("Enter your choice then press enter : ");
        program.send("q");
    }
    program.readUntil("Enter your choice then press enter : ");
    program.send("x");
    program.readUntilAny({"Press enter to continue", "Press enter to continue\r\n"});
    program.send("");
    EXPECT_EQ(program.finish(), 1);
    EXPECT_EQ(program.errors(), "ombrix: the record game.rec could not be written on (File too large): it holds "
                                "the game up to there\n");
    const RecordReading kept = readRecord(readFile(folder / "game.rec"));
    ASSERT_TRUE(kept.record) << kept.refusal;
    EXPECT_EQ(kept.record->entries.size(), 1U) << "the first Enter, and nothing after the entry that did not fit";
    const CommandRun replayed = runCommand({"--replay", path("game.rec"), "--speed", "0"});
    EXPECT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_TRUE(program.transcript().starts_with(replayed.out.substr(0, replayed.out.size() - 2)))
        << "the replay plays the game as far as the record holds it";
    EXPECT_NE(replayed.out.find("Hello. Please enter your name : "), std::string::npos);
}

// A record that cannot even begin (a full disk, `ulimit -f 0`) leaves an old record as it was
// and makes no file at all, not even an empty one.
TEST_F(ReplayTest, RecordThatCannotBeginLeavesEveryFileAsItWas)
{
    const std::string old = recordHeader(7) + "line 0 \n";
    writeFile(folder / "old.rec", old);
    const std::vector<fs::path> before = filesIn(folder);
    // Standard error into the output's pipe, which no limit on files bounds.
    const std::vector<std::string> full = {"sh", "-c", "ulimit -f 0 && exec \"$0\" \"$@\" 2>&1"};
    for (const std::string name : {"old.rec", "new.rec"}) {
        RunningProgram program(folder.string(), {"--record", name}, Streams::Pipes, full);
        EXPECT_EQ(program.finish(), 1) << name;
        EXPECT_EQ(program.transcript(), "ombrix: cannot record to " + name + ": File too large\n");
    }
    EXPECT_EQ(readFile(folder / "old.rec"), old);
    EXPECT_EQ(filesIn(folder), before) << "no file made, nor a temporary one";
}

// A gap of any length between two lines is at most the longest pause, with no overflow on the way.
TEST_F(ReplayTest, HugeGapBetweenLinesIsTheLongestPause)
{
    writeFile(folder / "gap.rec", recordHeader(1) + "line 0 \nline 9223372036854775807 Ann\n");
    const auto start = std::chrono::steady_clock::now();
    const CommandRun run = runCommand({"--replay", path("gap.rec"), "--speed", "0.001"});
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("Ann"), std::string::npos) << "the line after the gap was played";
    EXPECT_GE(took.count(), 1.9);
    EXPECT_LT(took.count(), 15);
}

// Each pause is the time from the line before, at the speed asked: the program's own waits, as
// the system sees them (strace), so that a busy machine cannot make a wrong pause pass or a
// right one fail. Each is one wait, its time a little less than the pause by what elapsed between
// the reckoning and the call.
TEST_F(ReplayTest, EachPauseIsMeasuredFromTheLineBefore)
{
    std::string record = recordHeader(1);
    for (int line = 0; line < 6; ++line)
        record += "line " + std::to_string(line * 400) + " \n";
    writeFile(folder / "steady.rec", record);
    const struct {
        std::string speed;
        int pause; // ms, each of the five
    } cases[] = {
        {"1", 400},     // measured from the start: 400, 800, 1200, 1600, 2000
        {"0.5", 800},   // read as 0.05: 2000 each (the longest pause)
        {"0.25", 1600}, // each decimal in its place: 0.25 is neither 0.7 nor 0.025
        {"1.25", 320},
    };
    const char* sanitizerBefore = std::getenv("ASAN_OPTIONS");
    const std::string sanitizer = sanitizerBefore == nullptr ? "" : sanitizerBefore;
    setenv("ASAN_OPTIONS", (sanitizer + (sanitizer.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
    // The replays run side by side.
    std::vector<std::unique_ptr<RunningProgram>> replays;
    for (const auto& c : cases)
        replays.push_back(std::make_unique<RunningProgram>(
            folder.string(), std::vector<std::string>{"--replay", path("steady.rec"), "--speed", c.speed},
            Streams::Pipes,
            std::vector<std::string>{"strace", "-f", "-qq", "-o", path("trace-" + c.speed), "-e", "trace=ppoll"}));
    const std::vector<ProgramEnd> ends = finishSideBySide(replays);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.speed);
        EXPECT_EQ(ends[i].status, 0);
        const std::string calls = readFile(path("trace-" + c.speed));
        std::vector<int> pauses;
        for (const PatternMatch& wait : matchesOf(calls, R"(ppoll\(NULL, 0, \{tv_sec=(\d+), tv_nsec=(\d+)\})"))
            pauses.push_back(std::stoi(wait.groups[1]) * 1000 + std::stoi(wait.groups[2]) / 1000000);
        ASSERT_EQ(pauses.size(), 5U) << calls;
        for (const int pause : pauses) {
            EXPECT_LE(pause, c.pause) << calls;
            EXPECT_GE(pause, c.pause - 100) << calls;
        }
    }
    if (sanitizerBefore == nullptr)
        unsetenv("ASAN_OPTIONS");
    else
        setenv("ASAN_OPTIONS", sanitizer.c_str(), 1);
}

#ifdef __SANITIZE_ADDRESS__
// A small record is read into as much memory as it needs, not the largest record's: under a
// cap on any one allocation far below that, it replays.
TEST_F(ReplayTest, SmallRecordIsReadWithoutTheLargestRecordsMemory)
{
    writeFile(folder / "small.rec", recordHeader(1) + "line 0 \nline 0 Ann\n");
    const char* before = std::getenv("ASAN_OPTIONS");
    const std::string options = before == nullptr ? std::string() : before;
    setenv("ASAN_OPTIONS", (options + (options.empty() ? "" : ":") + "max_allocation_size_mb=4").c_str(), 1);
    const CommandRun run = runCommand({"--replay", path("small.rec"), "--speed", "0"});
    if (before == nullptr)
        unsetenv("ASAN_OPTIONS");
    else
        setenv("ASAN_OPTIONS", options.c_str(), 1);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Hello. Please enter your name : "), std::string::npos);
}
#endif

} // namespace
