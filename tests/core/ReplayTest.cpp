// Records and replays through the built program: a piped session played again from its record
// gives the same bytes, and a record that is not whole or not of this game is refused.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "Support.h"
#include "core/Game.h"
#include "core/Random.h"
#include "core/Replay.h"
#include "menu/SavedGameFile.h"
#include "support/CommandRun.h"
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

// The pauses are the recorded ones divided by the speed, and never more than 2 s.
TEST_F(ReplayTest, PausesFollowTheSpeed)
{
    const std::string record = recordHeader(1) + "line 0 \nline 1200 Ann\nline 601200 \nline 1201200 n\n";
    writeFile(folder / "slow.rec", record);
    const struct {
        std::string speed;
        double atLeast;
        double below;
    } cases[] = {{"1", 5.2, 60}, {"0.5", 6.0, 60}, {"4", 4.3, 60}, {"0", 0, 4.0}};
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const CommandRun run = runCommand({"--replay", path("slow.rec"), "--speed", c.speed});
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(run.status, 0) << c.speed;
        EXPECT_NE(run.out.find("Hello. Please enter your name : "), std::string::npos) << c.speed;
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
        {{"--speed", "2"}, "--speed is for --replay"},
        {{"--replay", "a", "--speed", "fast"}, "invalid speed 'fast'"},
        {{"--replay", "a", "--speed", "-1"}, "invalid speed '-1'"},
        {{"--replay", "a", "--speed", "1001"}, "invalid speed '1001'"},
        {{"--record="}, "option '--record' needs a file name"},
        {{"--scores", "--seed", "3"}, "--scores shows the hall of fame and plays no game"},
    };
    for (const auto& c : cases) {
        const CommandRun run = runCommand(c.arguments);
        EXPECT_EQ(run.status, 2) << c.problem;
        EXPECT_EQ(run.out, "") << c.problem;
        EXPECT_TRUE(run.err.starts_with("ombrix: " + std::string(c.problem))) << run.err;
        EXPECT_TRUE(run.err.ends_with("; try 'ombrix --help'\n")) << run.err;
    }
}

} // namespace
