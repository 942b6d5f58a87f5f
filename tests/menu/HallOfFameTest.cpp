// The hall of fame through the built program: games won and lost at a terminal are ranked and
// shown by --scores; piped sessions record nothing and their bytes stay as they were.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>

#include "Support.h"
#include "core/Game.h"
#include "core/Random.h"
#include "menu/HallOfFame.h"
#include "menu/SavedGameFile.h"
#include "support/CommandRun.h"
#include "support/RunningProgram.h"
#include "world/ItemCatalogue.h"

namespace fs = std::filesystem;

namespace {

const std::string actionPrompt = "Enter your choice then press enter : ";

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
        fs::remove_all(folder);
        game = GameState{};
    }

    fs::path stateFolder() const { return folder / "state" / "ombrix"; }
    fs::path hallFile() const { return stateFolder() / "hall-of-fame.txt"; }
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
    const std::regex row(R"(   1\s+\d+\s+10\s+7  \d{4}-\d\d-\d\d \d\d:\d\d  won\s+Player\n)"
                         R"(   2\s+\d+\s+2\s+0  .{16}  killed in \(3,4\)\s+Player\n)"
                         R"(   3\s+\d+\s+2\s+0  .{16}  killed in \(3,4\)\s+Player\n$)");
    EXPECT_TRUE(shown.out.starts_with("Hall of fame: the best 3 of 3 games\n")) << shown.out;
    EXPECT_TRUE(std::regex_search(shown.out, row)) << shown.out;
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
}

} // namespace
