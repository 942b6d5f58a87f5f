/*
 * Checks saving and loading from the typed file name to the bytes on disk and back. The fixture
 * feeds the dialogue through input, runs saveGame or loadGame on the shared game object and
 * compares the output, the files and the game left behind. expectedFile builds the file text apart
 * from savedGameText, so a changed layout shows up, and the damage helpers alter one good file to
 * provoke one refusal at a time. Other tests call savedGameText and readSavedGame directly,
 * without the dialogue. Tests that use game have to set it before saving, and again before loading
 * if they want to see what the load changed.
 */
#include "menu/SavedGame.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include "Support.h"
#include "core/Game.h"
#include "menu/GameMenu.h"
#include "menu/SavedGameFile.h"
#include "world/Maze.h"

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
const std::string prompt = "Enter file name : ";
const std::string pause = "Press enter to continue";

// Line numbers count from 1. The lines of room (x, y): north on the first, then east, south, west, item, monster.
constexpr std::size_t roomLine(std::size_t x, std::size_t y, std::size_t which)
{
    return 30 + 6 * (x * 10 + y) + which;
}
namespace field {
constexpr std::size_t north = 0, east = 1, south = 2, west = 3, item = 4, monster = 5;
} // namespace field

// Both at calls check their index, so a wrong coordinate throws instead of touching a neighbouring
// room.
Room& roomAt(GameState& state, std::size_t x, std::size_t y) { return state.maze.at(x).at(y); }

// A game with a value of its own in every saved field, negative numbers and the 32-bit
// limits included, and values in the fields that are not saved.
GameState sampleGame(std::string name = "Sir Robin the Brave")
{
    // Fields not set here, saveFileName among them, keep what GameState starts with. The numbers
    // differ from one another so that two fields swapped in the file or on loading cannot go
    // unnoticed.
    GameState state;
    state.playerName = std::move(name);
    state.side = AtWestDoor;
    state.y = 7;
    state.x = 2;
    state.keys = -5;
    state.life = lowest;
    state.playerPower = highest;
    state.spare = -1;
    for (std::size_t k = 0; k < state.inventory.size(); ++k)
        state.inventory[k] = static_cast<std::int32_t>(k) * 1000 - 9000;
    state.maze = mazeLayout;
    for (std::size_t x = 0; x < mazeSize; ++x)
        for (std::size_t y = 0; y < mazeSize; ++y) {
            // The remainders keep each room inside the ranges the loader accepts. Room (9,9) gets
            // item 72 % 21 = 9 and monster 36 % 10 = 6; door flags stay as mazeLayout has them.
            roomAt(state, x, y).item = static_cast<std::int32_t>((x * 7 + y) % itemKindCount);
            roomAt(state, x, y).monster = static_cast<std::int32_t>((x + y * 3) % 10);
        }
    state.runState = Playing;
    state.gameStarted = 1;
    state.choice = 'S';
    return state;
}

// The file written out field by field: the name, side, y, x, keys, life,
// playerPower, spare, the 21 counters, then the rooms x-major, north, east, south, west,
// item, monster; every line with CR LF.
std::string expectedFile(const GameState& s)
{
    // The name goes in unchanged as the first value, so blanks, tabs or a lone CR in it reach the
    // file as they are.
    std::vector<std::string> values{s.playerName};
    for (const std::int32_t v : {s.side, s.y, s.x, s.keys, s.life, s.playerPower, s.spare})
        values.push_back(std::to_string(v));
    for (const std::int32_t count : s.inventory)
        values.push_back(std::to_string(count));
    for (std::size_t x = 0; x < mazeSize; ++x)
        for (std::size_t y = 0; y < mazeSize; ++y) {
            const Room& r = s.maze[x][y];
            for (const std::int32_t v : {r.north, r.east, r.south, r.west, r.item, r.monster})
                values.push_back(std::to_string(v));
        }
    std::string text;
    for (const std::string& value : values)
        text += value + "\r\n";
    return text;
}

// Splits at CR LF only, so a lone CR or LF stays inside its line. The text has to end in CR LF,
// because the next line is taken to start two bytes past the one found. The closing CR LF yields
// no extra empty line, and an empty text yields no lines.
std::vector<std::string> fileLines(const std::string& text)
{
    std::vector<std::string> result;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        result.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return result;
}

// Undoes fileLines: a text split and joined again has the same bytes, the last line end included.
std::string joinLines(const std::vector<std::string>& lineList)
{
    std::string text;
    for (const std::string& line : lineList)
        text += line + "\r\n";
    return text;
}

// Leaves out runState, gameStarted, choice and saveFileName, which a load does not take from the
// file. A new saved field needs a check here as well as a place in expectedFile, or its loss on
// loading would pass unseen.
void expectSameSavedFields(const GameState& expected, const GameState& actual)
{
    EXPECT_EQ(actual.playerName, expected.playerName);
    EXPECT_EQ(actual.side, expected.side);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.keys, expected.keys);
    EXPECT_EQ(actual.life, expected.life);
    EXPECT_EQ(actual.playerPower, expected.playerPower);
    EXPECT_EQ(actual.spare, expected.spare);
    EXPECT_EQ(actual.inventory, expected.inventory);
    for (std::size_t x = 0; x < mazeSize; ++x)
        for (std::size_t y = 0; y < mazeSize; ++y) {
            const Room& a = actual.maze[x][y];
            const Room& e = expected.maze[x][y];
            // One check covers the six values of a room, and the message names the room, since the
            // failed condition alone would not tell which of the hundred it was.
            EXPECT_TRUE(a.north == e.north && a.east == e.east && a.south == e.south && a.west == e.west &&
                        a.item == e.item && a.monster == e.monster)
                << "room (" << x << "," << y << ")";
        }
}

// For refused loads and skipped dialogues, where the unsaved fields must be untouched too. Callers
// first put the typed file name into expected, as the prompt changes that field even when the load
// fails.
void expectSameGame(const GameState& expected, const GameState& actual)
{
    expectSameSavedFields(expected, actual);
    EXPECT_EQ(actual.runState, expected.runState);
    EXPECT_EQ(actual.gameStarted, expected.gameStarted);
    EXPECT_EQ(actual.choice, expected.choice);
    EXPECT_EQ(actual.saveFileName, expected.saveFileName);
}

// Every file and folder under a folder, with the bytes of each file.
std::map<fs::path, std::string> snapshot(const fs::path& folder)
{
    // Keyed by path, so two snapshots differ when an entry appears, vanishes or changes its bytes.
    // That also catches a temporary file left behind by a failed save.
    std::map<fs::path, std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        entries[entry.path()] = entry.is_directory() ? "<folder>" : readFile(entry.path());
    return entries;
}

// Each test works in a fresh folder of its own, removed afterwards.
class SavedGameTest : public GameTest {
protected:
    void SetUp() override
    {
        // The base class is set up before the folder is made and torn down after the folder is
        // gone, so the folder's life lies inside that of the base fixture.
        GameTest::SetUp();
        folder = makeTemporaryFolder("ombrix-saves");
    }
    void TearDown() override
    {
        fs::remove_all(folder);
        GameTest::TearDown();
    }
    // Gives the name as a player would type it, without the ".sav" that the dialogue adds. A test
    // that opens the file itself has to add the ending.
    std::string at(std::string_view name) const { return (folder / name).string(); }

    // The save dialogue: the name typed, then Enter at the pause.
    static std::string save(const std::string& typedName)
    {
        // The second, empty line answers the pause after the result message. With an empty typed
        // name no pause comes, and that line stays unread.
        input(lines({typedName, ""}));
        saveGame();
        return output();
    }
    static std::string load(const std::string& typedName)
    {
        input(lines({typedName, ""}));
        loadGame();
        return output();
    }

    fs::path folder;
};

TEST_F(SavedGameTest, FileHoldsItsLinesInOrderAndNothingElse)
{
    game = sampleGame();
    EXPECT_EQ(save(at("game")), clearedScreen + prompt + "Saved\r\n" + pause);

    const std::string bytes = readFile(folder / "game.sav");
    EXPECT_EQ(bytes, expectedFile(game));
    const std::vector<std::string> saved = fileLines(bytes);
    // 1 name + 7 numbers + 21 counters + 100 rooms of 6 lines make 629. The assertion stops the
    // test on a wrong count, because the fixed indexes below would otherwise reach past the end.
    ASSERT_EQ(saved.size(), 629U);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    EXPECT_EQ(saved[0], "Sir Robin the Brave");
    EXPECT_EQ(saved[2], "7") << "y on line 3";
    EXPECT_EQ(saved[3], "2") << "x on line 4";
    EXPECT_EQ(saved[5], "-2147483648");
    EXPECT_EQ(saved[28], "11000") << "the food counter on line 29";
    const std::vector<std::string> room10(saved.begin() + 89, saved.begin() + 95);
    EXPECT_EQ(room10, (std::vector<std::string>{"0", "1", "0", "1", "7", "1"})) << "room (1,0) on lines 90 to 95";
    const std::vector<std::string> room99(saved.begin() + 623, saved.end());
    EXPECT_EQ(room99, (std::vector<std::string>{"0", "0", "1", "1", "9", "6"})) << "room (9,9) on lines 624 to 629";
}

// Saves a game made by the program's own start-up instead of sampleGame. The draws 4 and 7 put the
// life spell in room (4,7) at start-up, which the assertion confirms before the new game is
// expected to have replaced it.
TEST_F(SavedGameTest, GameSavedAfterStartUpAndANewGame)
{
    draws({4, 7});
    startUp();
    ASSERT_EQ(game.maze[4][7].item, LifeSpell);
    startNewGame();
    game.playerName = "Ada";
    save(at("fresh"));
    const std::vector<std::string> saved = fileLines(readFile(folder / "fresh.sav"));
    // Indexes 1 to 7 are the numbers between the name and the counters: side, y, x, keys, life,
    // playerPower and spare.
    const std::vector<std::string> player(saved.begin() + 1, saved.begin() + 8);
    EXPECT_EQ(player, (std::vector<std::string>{"4", "0", "0", "0", "10", "15", "1"}));
    EXPECT_EQ(saved.at(roomLine(4, 7, field::item) - 1), "10") << "the new game took the life spell back";
}

TEST_F(SavedGameTest, EveryFieldComesBackInThisRunAndTheNext)
{
    // The names probe what a line-based reader could lose: an empty first line, blanks at both
    // ends, a tab, a byte above 127 and a CR that does not end the line.
    for (const std::string name :
         {"", "Sir Robin the Brave", "  blanks around  ", "tab\there", "Zo\xEB", "cr\rinside"}) {
        SCOPED_TRACE(name);
        const GameState saved = sampleGame(name);
        game = saved;
        save(at("round trip"));

        // A later run: a fresh program, welcomed under another name, loads in its first menu.
        game = GameState{};
        draws({0, 1});
        startUp();
        game.playerName = "Someone Else";
        game.choice = 'L';
        // Set after startUp and before later is copied, these values differ from those in the
        // saved sample, so a load that overwrote an unsaved field would fail the comparisons with
        // later.
        game.runState = ExitChosen;
        const GameState later = game;
        EXPECT_EQ(load(at("round trip")), clearedScreen + prompt + "Loaded\r\n" + pause);
        expectSameSavedFields(saved, game);
        EXPECT_EQ(game.runState, later.runState);
        EXPECT_EQ(game.gameStarted, later.gameStarted);
        EXPECT_EQ(game.choice, later.choice);
        EXPECT_EQ(game.saveFileName, at("round trip") + ".sav");
    }
}

// Works in another current folder while it lives.
class CurrentFolder {
public:
    // The old folder is stored before the change. The current folder belongs to the whole process,
    // so the destructor has to put it back even when a test returns early at a failed assertion.
    explicit CurrentFolder(const fs::path& folder) : previous(fs::current_path()) { fs::current_path(folder); }
    ~CurrentFolder() { fs::current_path(previous); }
    // A copy would bring the old folder back when it goes, while the first object still counts on
    // the new one.
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    fs::path previous;
};

TEST_F(SavedGameTest, NameGetsDotSavAppendedEveryTimeInTheCurrentFolder)
{
    game = sampleGame();
    const CurrentFolder here(folder);
    // The ending is added without looking at what was typed: "game.sav" becomes "game.sav.sav".
    // The three names therefore make three different files, as the count at the end confirms.
    for (const std::string typed : {"game", "game.sav", "two words"}) {
        save(typed);
        EXPECT_EQ(game.saveFileName, typed + ".sav");
        EXPECT_EQ(readFile(folder / (typed + ".sav")), expectedFile(game)) << typed;
    }
    // The empty braces become a default-constructed directory_iterator, which is the end iterator,
    // so the distance is the number of entries directly in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 3);
}

TEST_F(SavedGameTest, EmptyNameTouchesNothingAndSaysNothing)
{
    // An empty name with the usual ending would be exactly ".sav". With this file in place, a save
    // that went ahead would change its bytes and a load would report something.
    writeFile(folder / ".sav", "keep");
    const auto before = snapshot(folder);
    game = sampleGame();
    const GameState running = game;
    std::string saveOutput;
    std::string loadOutput;
    {
        const CurrentFolder here(folder); // a file named by an empty name would land here
        saveOutput = save("");
        loadOutput = load("");
    }
    EXPECT_EQ(saveOutput, clearedScreen + prompt);
    EXPECT_EQ(loadOutput, clearedScreen + prompt);
    EXPECT_EQ(snapshot(folder), before);
    GameState expected = running;
    expected.saveFileName = ""; // the prompt keeps what was typed, and no ".sav" is added
    expectSameGame(expected, game);
    EXPECT_EQ(readLine(), "") << "no pause read the second line";
}

TEST_F(SavedGameTest, SaveReplacesAnExistingFileWhole)
{
    // The old file is far longer than a saved game, so writing over its start without cutting the
    // rest would leave a tail of x and fail the comparison.
    writeFile(folder / "game.sav", std::string(10000, 'x'));
    // The obvious name for a temporary file is already taken here. The save has to get by without
    // overwriting or removing it.
    writeFile(folder / "game.sav.tmp", "the player's own file");
    game = sampleGame();
    EXPECT_EQ(save(at("game")), clearedScreen + prompt + "Saved\r\n" + pause);
    EXPECT_EQ(readFile(folder / "game.sav"), expectedFile(game));
    EXPECT_EQ(readFile(folder / "game.sav.tmp"), "the player's own file");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 2) << "no temporary file left";
}

#ifndef _WIN32
// Writes over this many bytes fail with EFBIG while it lives, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default SIGXFSZ ends the process when a write passes the limit. Ignoring it first
        // makes the write fail with an error that the save can report.
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor may
        // raise the soft one again without special rights.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        // The limit is lifted before the old signal handler returns, so at no moment is the low
        // limit in force with the default action.
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous{};
    void (*previousHandler)(int) = nullptr;
};
#endif

TEST_F(SavedGameTest, FailedSaveLeavesEveryFileAsItWasAndSaysWhy)
{
    // typed is the name without ".sav", and reason is the system's text expected after the file
    // name. diskFull asks for the size limit during that one save.
    struct Case {
        std::string typed;
        std::string reason;
        bool diskFull = false;
    };
    // A folder bearing the name of the saved game cannot be replaced by a file. The file inside
    // shows in the snapshot whether the folder's content survived the attempt.
    fs::create_directory(folder / "folder.sav");
    writeFile(folder / "folder.sav" / "inside", "inside");
    writeFile(folder / "game.sav", "an older saved game");
    // The NUL is appended as a one-character string because a literal would end at it. A C string
    // would stop there too and name another file, so the whole name has to be refused.
    const Case cases[] = {
        {at("missing/game"), "No such file or directory"},
        {at("folder"), "Is a directory"},
#ifndef _WIN32 // Windows has no limit on the size of the files a process writes
        {at("game"), "File too large", true},
#endif
        {at("nul") + std::string(1, '\0') + "name", "Invalid argument"},
    };
    game = sampleGame();
    const auto before = snapshot(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string shown;
        {
#ifndef _WIN32
            // The limit starts only for the disk-full case and ends with this block, because it
            // holds for each file the process writes, and the checks below may have to report to
            // one. At 1000 bytes it stops a save midway: the rooms alone need at least 600 lines
            // of 3 bytes.
            std::optional<FileSizeLimit> limit;
            if (c.diskFull)
                limit.emplace(1000);
#endif
            shown = save(c.typed);
        }
        EXPECT_EQ(shown, clearedScreen + prompt + "Could not save " + c.typed + ".sav: " + c.reason + "\r\n" + pause);
        EXPECT_EQ(snapshot(folder), before);
    }
}

// Damaged copies of a good saved game, each refused with the running game left as it was.
struct Damage {
    // label names the case in a failure, damage makes the bad bytes from the good ones, and reason
    // is the exact text the loader shows after the file name.
    std::string label;
    std::function<std::string(const std::string&)> damage;
    std::string reason;
};

std::function<std::string(const std::string&)> cutAfterLine(std::size_t count)
{
    return [count](const std::string& good) {
        std::vector<std::string> kept = fileLines(good);
        kept.resize(count);
        return joinLines(kept);
    };
}

// Cuts without regard to line ends. Five bytes keep just "Lance", the name given to the good file
// in the test below, and drop its CR LF; another name there would change what this case covers.
std::function<std::string(const std::string&)> cutAfterByte(std::size_t count)
{
    return [count](const std::string& good) { return good.substr(0, count); };
}

// Line numbers count from 1.
std::function<std::string(const std::string&)> replaceLine(std::size_t number, std::string text)
{
    // Both values are captured by copy, as the function runs long after replaceLine has returned.
    // A number of 0 or past the last line throws at the at call instead of damaging nothing.
    return [number, text](const std::string& good) {
        std::vector<std::string> changed = fileLines(good);
        changed.at(number - 1) = text;
        return joinLines(changed);
    };
}

// Most range cases sit one step outside a limit: 2147483648 is highest + 1, and item 21 follows
// the last valid 20. Line numbers in the reasons come from roomLine, as for the north door of room
// (2,3): 30 + 6 * 23 + 0 = 168. The outer doors show the directions: north leaves at y 9, east at
// x 9, south at y 0 and west at x 0.
const std::vector<Damage> damages = {
    {"empty file", cutAfterByte(0), "the file is empty"},
    {"only the name, no line end", cutAfterByte(5), "it ends after 0 of its 628 numbers"},
    {"only the name line", cutAfterLine(1), "it ends after 0 of its 628 numbers"},
    {"cut after life", cutAfterLine(6), "it ends after 5 of its 628 numbers"},
    {"cut in the inventory", cutAfterLine(20), "it ends after 19 of its 628 numbers"},
    {"last line missing", cutAfterLine(628), "it ends after 627 of its 628 numbers"},
    {"last line missing, blank lines left",
     [](const std::string& good) { return cutAfterLine(628)(good) + "\r\n  \r\n"; },
     "it ends after 627 of its 628 numbers"},
    {"a word for life", replaceLine(6, "ten"), "line 6 holds no number"},
    {"a letter before a number", replaceLine(100, "x5"), "line 100 holds no number"},
    {"a lone minus sign", replaceLine(9, "-"), "line 9 holds no number"},
    {"keys past the 32-bit range", replaceLine(5, "2147483648"), "line 5 holds a number out of range"},
    {"life below the 32-bit range", replaceLine(6, "-2147483649"), "line 6 holds a number out of range"},
    {"a huge room item", replaceLine(roomLine(4, 4, field::item), "99999999999999999999999"),
     "line 298 holds a number out of range"},
    {"side 5", replaceLine(2, "5"), "line 2 holds 5, but the side is 0 to 4"},
    {"side -1", replaceLine(2, "-1"), "line 2 holds -1, but the side is 0 to 4"},
    {"y 10", replaceLine(3, "10"), "line 3 holds 10, but the row is 0 to 9"},
    {"x -1", replaceLine(4, "-1"), "line 4 holds -1, but the column is 0 to 9"},
    {"door flag 2", replaceLine(roomLine(2, 3, field::north), "2"), "line 168 holds 2, but a door flag is 0 or 1"},
    {"door flag -1", replaceLine(roomLine(2, 3, field::west), "-1"), "line 171 holds -1, but a door flag is 0 or 1"},
    {"item 21", replaceLine(roomLine(0, 0, field::item), "21"), "line 34 holds 21, but a room's item is 0 to 20"},
    {"item -1", replaceLine(roomLine(9, 9, field::item), "-1"), "line 628 holds -1, but a room's item is 0 to 20"},
    {"monster 10", replaceLine(roomLine(9, 9, field::monster), "10"),
     "line 629 holds 10, but a room's monster is 0 to 9"},
    {"monster -1", replaceLine(roomLine(5, 0, field::monster), "-1"),
     "line 335 holds -1, but a room's monster is 0 to 9"},
    {"door north off the grid", replaceLine(roomLine(0, 9, field::north), "1"),
     "room (0,9) has an open door north out of the maze"},
    {"door east off the grid", replaceLine(roomLine(9, 0, field::east), "1"),
     "room (9,0) has an open door east out of the maze"},
    {"door south off the grid", replaceLine(roomLine(3, 0, field::south), "1"),
     "room (3,0) has an open door south out of the maze"},
    {"door west off the grid", replaceLine(roomLine(0, 4, field::west), "1"),
     "room (0,4) has an open door west out of the maze"},
};

TEST_F(SavedGameTest, DamagedFileIsRefusedAndTheGameGoesOnUnchanged)
{
    game = sampleGame("Lance");
    save(at("good"));
    const std::string good = readFile(folder / "good.sav");
    // Room (8,9) lies on the north edge, yet its door out is allowed. The rule against doors off
    // the grid needs this exception, or the undamaged file would be refused as well.
    ASSERT_EQ(fileLines(good).at(roomLine(8, 9, field::north) - 1), "1")
        << "the exit's north door is open in a good file";

    // The running game differs from the saved one in name, y and keys, so values taken over before
    // the damage was noticed would show.
    game = sampleGame("Running Game");
    game.y = 1;
    game.keys = 3;
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.label);
        writeFile(folder / "bad.sav", d.damage(good));
        const GameState before = game;
        const std::string shown = load(at("bad"));
        EXPECT_EQ(shown, clearedScreen + prompt + "Could not load " + at("bad") + ".sav: " + d.reason + "\r\n" + pause);
        GameState expected = before;
        // The typed name is kept although the load failed; it is the single difference allowed
        // between the games before and after.
        expected.saveFileName = at("bad") + ".sav";
        expectSameGame(expected, game);
    }
}

TEST_F(SavedGameTest, MissingFileOrFolderIsRefusedAndTheGameGoesOnUnchanged)
{
    fs::create_directory(folder / "folder.sav");
    game = sampleGame("Running Game");
    // std::pair deduces const char* for the literals whatever their length, so the three pairs
    // have one type and can stand in one braced list.
    for (const auto& [typed, reason] :
         {std::pair{at("missing"), "No such file or directory"}, std::pair{at("folder"), "Is a directory"},
          std::pair{at("nowhere/game"), "No such file or directory"}}) {
        SCOPED_TRACE(typed);
        const GameState before = game;
        EXPECT_EQ(load(typed), clearedScreen + prompt + "Could not load " + typed + ".sav: " + reason + "\r\n" + pause);
        GameState expected = before;
        expected.saveFileName = typed + ".sav";
        expectSameGame(expected, game);
    }
}

// What is not a saved game is refused at once: nothing waits for a pipe's writer, nothing reads
// a device or a huge file until memory runs out.
TEST_F(SavedGameTest, OddFilesAreRefusedAtOnceAndTheGameGoesOnUnchanged)
{
    const std::string good = expectedFile(sampleGame("Saved Game"));
#ifndef _WIN32 // Windows has no FIFOs, and its links to devices need rights a player lacks
    ASSERT_EQ(mkfifo((folder / "pipe.sav").c_str(), 0600), 0);
    // The names are links, so a loader that judged the link instead of its target would not see
    // the device. Neither device ever reports an end of file.
    fs::create_symlink("/dev/zero", folder / "zero.sav");
    fs::create_symlink("/dev/urandom", folder / "random.sav");
#endif
    writeFile(folder / "huge.sav", "");
    // 3 GiB. The cast to uintmax_t comes before the shift because the result does not fit a 32-bit
    // int.
    fs::resize_file(folder / "huge.sav", std::uintmax_t{3} << 30); // sparse: costs no disk
    // One byte over the bound, where bound.sav below is exactly 65536 bytes. The padding is line
    // feeds after the last value, which the loader passes over, so size alone decides between the
    // two.
    writeFile(folder / "over.sav", good + std::string(65536 - good.size() + 1, '\n'));
    writeFile(folder / "bound.sav", good + std::string(65536 - good.size(), '\n'));
    const std::string tooLarge = "too large for a saved game (over 65536 bytes)";
    const std::pair<std::string_view, std::string> refusals[] = {
#ifndef _WIN32
        {"pipe", "not a regular file"},
        {"zero", "not a regular file"},
        {"random", "not a regular file"},
#endif
        {"huge", tooLarge},
        {"over", tooLarge},
    };
    game = sampleGame("Running Game");
    for (const auto& [name, reason] : refusals) {
        SCOPED_TRACE(name);
        const GameState before = game;
        // A steady clock does not jump when the system time is set, so the measured time cannot be
        // wrong for that reason.
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(load(at(name)),
                  clearedScreen + prompt + "Could not load " + at(name) + ".sav: " + reason + "\r\n" + pause);
        EXPECT_LT(std::chrono::steady_clock::now() - started,
                  std::chrono::seconds(3)); // reading it would take far longer
        GameState expected = before;
        expected.saveFileName = at(name) + ".sav";
        expectSameGame(expected, game);
    }
    EXPECT_EQ(load(at("bound")), clearedScreen + prompt + "Loaded\r\n" + pause) << "a file of exactly the bound loads";
    EXPECT_EQ(game.playerName, "Saved Game");
}

// A name as long as the largest file allows is cut as a typed one is, so that the game saved
// from it loads back: every file the game writes is far below the bound.
TEST_F(SavedGameTest, EveryGameLoadedSavesAFileThatLoadsBack)
{
    // With 65536 letters in the name, the text is too long by exactly the length of all that
    // follows them. Erasing that many bytes from the front removes only letters N and leaves the
    // numbers whole.
    GameState huge = sampleGame(std::string(65536, 'N'));
    std::string text = expectedFile(huge);
    text.erase(0, text.size() - 65536); // the name's line cut so that the file is exactly the bound
    writeFile(folder / "largest.sav", text);
    EXPECT_EQ(load(at("largest")), clearedScreen + prompt + "Loaded\r\n" + pause);
    // The loader shortens the name to longestLine instead of refusing the file. Without the cut,
    // the second file would carry nearly 64 KiB of name and miss the 16 KiB limit checked below.
    EXPECT_EQ(game.playerName, std::string(longestLine, 'N'));
    EXPECT_EQ(save(at("again")), clearedScreen + prompt + "Saved\r\n" + pause);
    EXPECT_LT(readFile(folder / "again.sav").size(), std::size_t{16} * 1024);
    EXPECT_EQ(load(at("again")), clearedScreen + prompt + "Loaded\r\n" + pause);
}

TEST_F(SavedGameTest, EveryNameTheSystemTakesCanBeSaved)
{
    game = sampleGame();
    // 251 letters and the four of ".sav" make 255. A temporary file named by adding to the full
    // name would be too long for the folder, so the save must name it in another way.
    const std::string longest(251, 'n'); // with ".sav", the longest name a folder entry may have
    EXPECT_EQ(save(at(longest)), clearedScreen + prompt + "Saved\r\n" + pause);
    EXPECT_EQ(readFile(folder / (longest + ".sav")), expectedFile(game));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1) << "no temporary file left";
}

#ifndef _WIN32 // POSIX permissions, the file creation mask and symbolic links
// Restores the file creation mask when it goes.
class Umask {
public:
    // umask sets the new mask and returns the old one in the same call, so one initializer both
    // stores and changes it. The mask belongs to the whole process and has to be restored for
    // later tests.
    explicit Umask(mode_t mask) : previous(umask(mask)) {}
    ~Umask() { umask(previous); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t previous;
};

// status follows links, so for a link this gives the permissions of the file it points to.
fs::perms permissionsOf(const fs::path& path) { return fs::status(path).permissions() & fs::perms::mask; }

TEST_F(SavedGameTest, ReplacedFileKeepsItsPermissionsAndANewOneFollowsTheUmask)
{
    using fs::perms;
    game = sampleGame();
    writeFile(folder / "private.sav", "old");
    fs::permissions(folder / "private.sav", perms::owner_read | perms::owner_write);
    writeFile(folder / "shared.sav", "old");
    fs::permissions(folder / "shared.sav", perms::owner_all | perms::group_read | perms::others_read);
    {
        // Mask 027 tells the outcomes apart: a new file gets 0666 without 027, which is 0640,
        // while private.sav must stay 0600 and shared.sav 0744. Had the mask been applied to
        // shared.sav, others would have lost their read right.
        const Umask mask(027);
        for (const std::string name : {"private", "shared", "new"})
            EXPECT_EQ(save(at(name)), clearedScreen + prompt + "Saved\r\n" + pause) << name;
    }
    EXPECT_EQ(permissionsOf(folder / "private.sav"), perms::owner_read | perms::owner_write);
    EXPECT_EQ(permissionsOf(folder / "shared.sav"), perms::owner_all | perms::group_read | perms::others_read);
    EXPECT_EQ(permissionsOf(folder / "new.sav"), perms::owner_read | perms::owner_write | perms::group_read);
    const Umask mask(002); // as a group that shares its files sets it: any file the player makes is 0664
    EXPECT_EQ(save(at("group")), clearedScreen + prompt + "Saved\r\n" + pause);
    EXPECT_EQ(permissionsOf(folder / "group.sav"),
              perms::owner_read | perms::owner_write | perms::group_read | perms::group_write | perms::others_read);
    EXPECT_EQ(readFile(folder / "private.sav"), expectedFile(game));
}

TEST_F(SavedGameTest, SaveThroughALinkReplacesTheFileItPointsToAndKeepsTheLink)
{
    game = sampleGame();
    fs::create_directory(folder / "saves");
    writeFile(folder / "saves" / "real.sav", "old");
    // A relative target counts from the folder holding the link, not from the current folder. A
    // save that opened the target text as it stands would look in the wrong place.
    fs::create_symlink("saves/real.sav", folder / "link.sav");                 // relative to the link's folder
    fs::create_symlink(folder / "saves" / "new.sav", folder / "dangling.sav"); // to a file not there yet
    fs::create_symlink("link.sav", folder / "chain.sav");                      // a link to a link
    for (const std::string name : {"link", "dangling", "chain"}) {
        SCOPED_TRACE(name);
        // The length of the name marks which save wrote a file: 4 for link, 8 for dangling and 5
        // for chain. real.sav is written twice, first with 4 and then with 5.
        game.keys = static_cast<std::int32_t>(name.size());
        EXPECT_EQ(save(at(name)), clearedScreen + prompt + "Saved\r\n" + pause);
        EXPECT_TRUE(fs::is_symlink(folder / (name + ".sav")));
    }
    game.keys = 5;
    EXPECT_EQ(readFile(folder / "saves" / "real.sav"), expectedFile(game)) << "written last, through the chain";
    game.keys = 8;
    EXPECT_EQ(readFile(folder / "saves" / "new.sav"), expectedFile(game));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "saves"), {}), 2) << "no temporary file left";
    // The four entries are the folder saves and the three links; a temporary file beside a link
    // would make it five.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 4);
}
#endif

// The loader takes blank lines, blanks and words after a number in its stride; only numbers count.
TEST(SavedGameText, LoaderSkipsBlanksAndTheRestOfEachLine)
{
    const GameState saved = sampleGame("  Name with blanks  ");
    const std::string good = savedGameText(saved);
    // Removes each CR in the text, which is harmless here because the name holds none.
    auto lfOnly = [](std::string text) {
        std::erase(text, '\r');
        return text;
    };
    auto eachLine = [&good](const std::function<std::string(const std::string&)>& change) {
        std::vector<std::string> changed = fileLines(good);
        // Starts at 1 to leave the name alone: its line is taken as it stands, so blanks or words
        // added there would become part of the name.
        for (std::size_t i = 1; i < changed.size(); ++i)
            changed[i] = change(changed[i]);
        return joinLines(changed);
    };
    // The 12 after a value must not count as the next number, or all later fields would shift by
    // one. The last layout differs from a cut file in that its final number is complete and lacks
    // only the CR LF.
    const std::pair<std::string, std::string> layouts[] = {
        {"LF line ends", lfOnly(good)},
        {"empty and blank lines before values", eachLine([](const std::string& v) { return "\r\n \t\r\n\n" + v; })},
        {"blanks before values", eachLine([](const std::string& v) { return " \t " + v; })},
        {"words after values", eachLine([](const std::string& v) { return v + " and more 12"; })},
        {"anything after the last value", good + "garbage\r\n12\r\n"},
        {"last line without its line end", good.substr(0, good.size() - 2)},
    };
    for (const auto& [label, text] : layouts) {
        SCOPED_TRACE(label);
        const SavedGameReading reading = readSavedGame(text, GameState{});
        ASSERT_TRUE(reading.state) << reading.refusal;
        expectSameSavedFields(saved, *reading.state);
    }
}

// The second argument of readSavedGame supplies the fields the file does not hold. The running
// game therefore gets values unlike those of the saved sample, and each must come out in the
// result.
TEST(SavedGameText, UnsavedFieldsComeFromTheRunningGame)
{
    GameState running = sampleGame("Running");
    running.runState = GameOver;
    running.gameStarted = 0;
    running.choice = 'L';
    running.saveFileName = "typed.sav";
    const SavedGameReading reading = readSavedGame(savedGameText(sampleGame("Saved")), running);
    ASSERT_TRUE(reading.state) << reading.refusal;
    EXPECT_EQ(reading.state->playerName, "Saved");
    EXPECT_EQ(reading.state->runState, GameOver);
    EXPECT_EQ(reading.state->gameStarted, 0);
    EXPECT_EQ(reading.state->choice, 'L');
    EXPECT_EQ(reading.state->saveFileName, "typed.sav");
}

TEST_F(SavedGameTest, LoadInTheFirstMenuPlaysOnFromTheSavedExitRoom)
{
    game = sampleGame("Saved Sam");
    game.x = exitX;
    game.y = exitY;
    game.side = AtSouthDoor;
    // One key short of winning, so that the exit room answers with its "However" message and the
    // game stays in play instead of ending.
    game.keys = keysToWin - 1;
    game.life = 7;
    save(at("exit"));
    const GameState saved = game;

    game = GameState{};
    draws({0, 1});
    startUp();
    game.playerName = "Welcome Wendy";
    // First menu: L, the name, the pause; the turn: the doorway's pause, M; the menu again: B.
    input(lines({"l", at("exit"), "", "", "m", "b"}));
    gameMenu();
    EXPECT_NE(output().find("Loaded\r\n"), std::string::npos);
    // The test sets this itself between the two calls, because loading leaves gameStarted as it
    // was.
    game.gameStarted = 1;
    playTurn();
    const std::string shown = output();

    expectSameSavedFields(saved, game);
    EXPECT_EQ(game.runState, Playing);
    EXPECT_EQ(game.gameStarted, 1);
    EXPECT_NE(shown.find("Congratulations Saved Sam, you have found the exit doorway. However"), std::string::npos);
    EXPECT_NE(shown.find("Saved Sam do you wish to :\r\n(S)ave game"), std::string::npos);
    // The name from the welcome must be gone from the turn's output, which shows that the turn
    // runs on the loaded player and not on a mixture of both.
    EXPECT_EQ(shown.find("Wendy"), std::string::npos);
}

// As the fuzzer does: the bytes in a heap block of their exact size, so that AddressSanitizer
// sees a read past either end; a game that loads must come back the same through a save.
SavedGameReading feedLikeTheFuzzer(const std::string& bytes)
{
    // A std::string keeps a NUL after its last byte, so a read one past the end would go unnoticed
    // there. The vector's block ends with the data.
    const std::vector<char> exact(bytes.begin(), bytes.end());
    SavedGameReading reading = readSavedGame(std::string_view(exact.data(), exact.size()), GameState{});
    // Exactly one of the two must be present: a state without a refusal, or a refusal without a
    // state.
    EXPECT_NE(reading.state.has_value(), !reading.refusal.empty());
    if (reading.state) {
        // Compares the two saved texts and not the input, since an accepted input may have LF line
        // ends or extra words that a save does not write back.
        const std::string saved = savedGameText(*reading.state);
        const SavedGameReading again = readSavedGame(saved, GameState{});
        EXPECT_TRUE(again.state && savedGameText(*again.state) == saved);
    }
    return reading;
}

// With mustLoad each file has to load and be saved to its very bytes. Without it a refusal is
// fine, and only the checks of feedLikeTheFuzzer apply. The count lets the caller notice an empty
// folder.
std::size_t feedFolder(const fs::path& inputs, bool mustLoad)
{
    std::size_t count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(inputs)) {
        SCOPED_TRACE(entry.path());
        const std::string bytes = readFile(entry.path());
        const SavedGameReading reading = feedLikeTheFuzzer(bytes);
        if (mustLoad) {
            EXPECT_TRUE(reading.state) << reading.refusal;
            // The check above does not stop the loop when it fails, so the state is tested again
            // before it is dereferenced.
            EXPECT_EQ(reading.state ? savedGameText(*reading.state) : "", bytes);
        }
        ++count;
    }
    return count;
}

// Every seed of the fuzzer is a real saved game, and every input the fuzzer found a fault
// with stays in fuzz/regressions; each is fed to the loader again on every test run.
TEST(SavedGameCorpus, EverySeedLoadsAndSavesBackToTheSameBytes)
{
    // At least one file is required, as an empty folder would otherwise pass without testing
    // anything.
    EXPECT_GE(feedFolder(fuzzFolder / "corpus", true), 1U) << fuzzFolder;
}

TEST(SavedGameCorpus, EveryInputTheFuzzerFoundAFaultWithIsHandled)
{
    EXPECT_GE(feedFolder(fuzzFolder / "regressions", false), 1U) << fuzzFolder;
}

} // namespace
