/*
 * Checks both forms of showMap(): the drawn map, which follows the fixed mazeLayout, and the plain
 * text form, which words a way through the running game.maze. The drawing is cut into lines by
 * shownMap() and compared with the layout room by room. The wording is walked step by step by
 * follow(), so the tests need no fixed route. Plain text tests call setUpMaze(), place the player,
 * grant a spell, call useScript() and then usePlainText(), and only then show the map.
 */
#include "screens/MazeMap.h"

#include <vector>

#include "Support.h"
#include "support/Screens.h"
#include "world/Maze.h"

namespace {

class MazeMapTest : public GameTest {};

TEST_F(MazeMapTest, ShowsTheMapAndUsesUpOneSpell)
{
    game.inventory[ShowmapSpell] = 3;
    input("anything\nnext\n");
    showMap();
    EXPECT_EQ(output(), mapScreen);
    EXPECT_EQ(game.inventory[ShowmapSpell], 2);
    EXPECT_EQ(readLine(), "next"); // the pause took exactly one line
}

TEST_F(MazeMapTest, TheMapIgnoresTheRunningGame)
{
    setUpMaze();
    game.x = 7;
    game.y = 2;
    game.side = AtEastDoor;
    game.maze[3][3].monster = 0;
    // The expected map still has a dash between S and its eastern neighbour, so a drawing made
    // from game.maze would differ here.
    game.maze[0][0].east = 0;
    game.inventory[ShowmapSpell] = 1;
    input("\n");
    showMap();
    EXPECT_EQ(output(), mapScreen);
    EXPECT_EQ(game.inventory[ShowmapSpell], 0);
}

// The map as shown, one string per line, without the clear before it.
std::vector<std::string> shownMap()
{
    game.inventory[ShowmapSpell] = 1;
    useScript("\n");
    showMap();
    std::string text = takeOutput().substr(clearedScreen.size());
    std::vector<std::string> shown;
    // Each round takes the text before the first line end and erases it with its two characters,
    // so the search can start from the front again. Text after the last line end, such as the
    // pause prompt, is not returned.
    for (std::size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n")) {
        shown.push_back(text.substr(0, end));
        text.erase(0, end + 2);
    }
    return shown;
}

TEST_F(MazeMapTest, EveryPassageOfTheLayoutIsOnTheMapAndNoOther)
{
    const std::vector<std::string> map = shownMap();
    ASSERT_GE(map.size(), 20U);
    // A line may end before its last columns; whatever lies past its end counts as blank.
    const auto at = [&map](std::size_t line, std::size_t column) {
        return column < map[line].size() ? map[line][column] : ' ';
    };
    for (std::size_t x = 0; x < mazeSize; ++x) {
        // Rooms stand two columns apart after a margin of four: x = 0 is column 4 and x = 9 is
        // column 22. The odd columns between them hold the east passages.
        const std::size_t column = 4 + 2 * x;
        EXPECT_EQ(at(0, column) == '|', mazeLayout[x][9].north == 1) << "above room " << x << ",9";
        for (std::size_t y = 0; y < mazeSize; ++y) {
            const Room& room = mazeLayout[x][y];
            const std::size_t line = 1 + 2 * (9 - y);
            const char mark = x == 0 && y == 0 ? 'S' : x == exitX && y == exitY ? 'E' : 'X';
            EXPECT_EQ(at(line, column), mark) << "room " << x << "," << y;
            EXPECT_EQ(at(line, column + 1) == '-', room.east == 1) << "east of room " << x << "," << y;
            if (y > 0) {
                EXPECT_EQ(at(line + 1, column) == '|', room.south == 1) << "south of room " << x << "," << y;
            }
        }
    }
    // Nothing else: every other column of every line is blank.
    for (std::size_t line = 0; line < 20; ++line)
        for (std::size_t column = 0; column < map[line].size(); ++column) {
            const bool mark = column >= 4 && column % 2 == 0;
            const bool between = column >= 5 && column % 2 == 1 && line % 2 == 1;
            if (!mark && !between) {
                EXPECT_EQ(map[line][column], ' ') << "line " << line << ", column " << column;
            }
        }
}

TEST_F(MazeMapTest, TheRowsBelowTheTopAreAsDesigned)
{
    const std::vector<std::string> designed = {
        "    |   | | | | |     |", "    X X X-X X X-X-X-X X", "    | |     |       | |", "    X X-X-X X X X-X X-X",
        "    | |     | | | |    ", "    X X-X-X X-X-X X-X X", "        |           | |", "    X-X X-X-X X X X X X",
        "      | |     | | | | |", "    X X X-X-X-X-X X-X X", "    | | |     |   | | |", "    X-X-X X-X-X-X-X-X-X",
        "    | |   | | |     | |", "    X X-X-X X X X-X X-X", "    |   |   | | | |   |", "    X-X-X-X-X X-X X-X X",
        "    |     | |   |   | |", "    S-X-X-X-X-X X-X-X-X"};
    const std::vector<std::string> map = shownMap();
    ASSERT_GE(map.size(), 20U);
    EXPECT_EQ(std::vector<std::string>(map.begin() + 2, map.begin() + 20), designed);
    // The bar is in column 20, which is 4 + 2 * 8, so it stands above x = 8, directly over the E
    // of the next line.
    EXPECT_EQ(map[0], "                    |  ");
    EXPECT_EQ(map[1], "    X-X-X X-X-X X-X E-X");
}

// Where a walk ended and how many single moves it took. A failed walk ends at (-1,-1), which is
// outside the maze and so can never equal the exit.
struct Followed {
    std::pair<int, int> end;
    int moves = 0;
};

// Follows the compass steps of a way said in words ("north, east 3, south") through the
// running maze; where it ends, or (-1,-1) when a step meets a wall or the teleporter room.
Followed follow(std::string words, int x, int y)
{
    int moves = 0;
    // The order must match that of doors below, because one index, way, picks both the name with
    // its offset and the door flag. North raises y and south lowers it.
    const std::pair<std::string, std::pair<int, int>> compass[] = {
        {"north", {0, 1}}, {"east", {1, 0}}, {"south", {0, -1}}, {"west", {-1, 0}}};
    while (!words.empty()) {
        const std::size_t end = words.find(", ");
        std::string step = words.substr(0, end);
        // The last step has no separator after it, so the whole rest is erased and the loop ends.
        words.erase(0, end == std::string::npos ? words.size() : end + 2);
        const std::size_t blank = step.find(' ');
        // A step without a number is one move: "north" counts 1, "east 3" counts 3.
        const int count = blank == std::string::npos ? 1 : std::stoi(step.substr(blank + 1));
        step = step.substr(0, blank);
        for (int i = 0; i < count; ++i) {
            const Room& room = game.maze[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
            const int doors[] = {room.north, room.east, room.south, room.west};
            int way = 0;
            while (way < 4 && compass[way].first != step)
                ++way;
            // An unknown word leaves way at 4 and fails like a wall. That test must come first,
            // since doors has no element 4.
            if (way == 4 || doors[way] != 1)
                return {{-1, -1}, moves};
            x += compass[way].second.first;
            y += compass[way].second.second;
            ++moves;
            // The room is tested after the move, so passing through the teleporter fails the walk
            // even in the middle of a longer step.
            if (x == teleporterX && y == teleporterY)
                return {{-1, -1}, moves};
        }
    }
    return {{x, y}, moves};
}

TEST_F(MazeMapTest, InPlainTextTheMapIsTheWayToTheExitInWords)
{
    const std::string lead = "\r\nMap: the way from this room to the exit: ";
    const std::pair<int, int> rooms[] = {{0, 0}, {9, 0}, {5, 4}, {0, 9}, {4, 6}, {2, 8}};
    for (const auto& [x, y] : rooms) {
        setUpMaze();
        game.x = x;
        game.y = y;
        game.inventory[ShowmapSpell] = 1;
        useScript("\n");
        usePlainText();
        showMap();
        const std::string shown = takeOutput();
        ASSERT_TRUE(shown.starts_with(lead)) << shown;
        const std::size_t end = shown.find(".\r\nThat is ");
        ASSERT_NE(end, std::string::npos) << shown;
        // The directions are what lies between the fixed opening and the full stop before the
        // count, without either of them.
        const std::string way = shown.substr(lead.size(), end - lead.size());
        const Followed followed = follow(way, x, y);
        EXPECT_EQ(followed.end, std::make_pair(exitX, exitY)) << x << "," << y << ": " << way;
        // The count said must equal the moves walked, so "east 3" has to add three to it, not one.
        EXPECT_TRUE(shown.ends_with(".\r\nThat is " + std::to_string(followed.moves) +
                                    " moves.\r\n\r\nPress enter to continue"))
            << shown;
        EXPECT_EQ(game.inventory[ShowmapSpell], 0);
    }
}

TEST_F(MazeMapTest, InPlainTextTheWayIsTheShortest)
{
    setUpMaze();
    game.x = 9;
    game.y = 9; // the exit's neighbour to the east
    game.inventory[ShowmapSpell] = 1;
    useScript("\n");
    usePlainText();
    showMap();
    // A way of one step is worded without a number after the direction, and its total is "1 move",
    // not "moves".
    EXPECT_EQ(takeOutput(),
              crlf("\nMap: the way from this room to the exit: west.\nThat is 1 move.\n\nPress enter to continue"));
    // From the start the way is the maze's shortest, which keeps clear of the teleporter room.
    setUpMaze();
    game.x = 0;
    game.y = 0;
    game.inventory[ShowmapSpell] = 1;
    useScript("\n");
    usePlainText();
    showMap();
    EXPECT_NE(takeOutput().find("\r\nThat is 33 moves.\r\n"), std::string::npos);
}

TEST_F(MazeMapTest, InPlainTextTheExitRoomAndAClosedWayAreSaid)
{
    struct Case {
        const char* name;
        int x, y;
        bool walledIn;
        const char* said;
    };
    const Case cases[] = {
        {"in the exit room", exitX, exitY, false, "Map: you are in the exit room."},
        {"exit walled in", 0, 0, true, "Map: there is no way from this room to the exit."},
    };
    for (const Case& c : cases) {
        setUpMaze();
        game.x = c.x;
        game.y = c.y;
        if (c.walledIn) {
            // A passage is stored as a flag in both rooms it joins, so closing it takes east here
            // and west in the neighbour.
            game.maze[exitX][exitY].east = 0; // both sides of its one door
            game.maze[exitX + 1][exitY].west = 0;
        }
        game.inventory[ShowmapSpell] = 1;
        useScript("\n");
        usePlainText();
        showMap();
        // Neither case adds a line with a count of moves, but both still pause.
        EXPECT_EQ(takeOutput(), "\r\n" + std::string(c.said) + "\r\n\r\nPress enter to continue") << c.name;
    }
}

} // namespace
