/*
 * Checks the two halves of a turn in a room: showRoomActions, which lists the actions that apply,
 * and doRoomAction, which reads one line and carries it out. The tests run on the real maze, place
 * the player with at and compare the text or the new position. Some rooms are altered first to
 * reach layouts the maze does not contain.
 */
#include "play/RoomActions.h"

#include "Support.h"
#include "world/Maze.h"

namespace {

class RoomActionsTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        setUpMaze();
        game.playerName = "Ann Lee";
        game.life = 10;
    }
    // Sets the side as well, because a successful move changes it and the next case must start
    // from the centre.
    static void at(std::int32_t x, std::int32_t y, std::int32_t side = InCentre)
    {
        game.x = x;
        game.y = y;
        game.side = side;
    }
};

TEST_F(RoomActionsTest, ListsWhatMakesSenseInTheRoom)
{
    struct Case {
        std::int32_t x, y;
        std::string_view middle; // between the name line and "Show (I)nventory"
    };
    // The directions come in the order north, east, south, west, each with a comma, even the last.
    // Room (0,0) holds a key, but the monster there leaves only the fight line.
    const Case cases[] = {
        // A monster hides the pick-up line.
        {0, 0, "(F)ight the monster\nGo (N)orth,(E)ast,\n"},
        {5, 4, "(P)ick up the food\nGo (N)orth,(E)ast,(S)outh,(W)est,\n"},
        {1, 0, "Go (E)ast,(W)est,\n"},
        {9, 3, "(F)ight the monster\nGo (N)orth,(S)outh,(W)est,\n"},
        // The exit room's north door is open but never offered.
        {exitX, exitY, "(F)ight the monster\nGo (E)ast,\n"},
    };
    for (const Case& c : cases) {
        at(c.x, c.y);
        showRoomActions();
        const std::string expected =
            "\n\nAnn Lee do you wish to :\n" + std::string(c.middle) + "Show (I)nventory\n(M)enu\n\n";
        EXPECT_EQ(output(), crlf(expected)) << c.x << "," << c.y;
    }
}

// The blank item gets a pick-up line with an empty name.
TEST_F(RoomActionsTest, UnusualRoomsStillListCorrectly)
{
    at(3, 7); // the blank item, under a monster
    game.maze[3][7].monster = 0;
    showRoomActions();
    EXPECT_EQ(output(), crlf("\n\nAnn Lee do you wish to :\n(P)ick up the \nGo (W)est,\nShow (I)nventory\n(M)enu\n\n"));

    game.maze[3][7].west = 0; // no door at all: no line that begins with "Go "
    showRoomActions();
    EXPECT_EQ(output(), crlf("\n\nAnn Lee do you wish to :\n(P)ick up the \nShow (I)nventory\n(M)enu\n\n"));

    at(exitX, exitY);
    // The north door still counts as a door, so the line is begun, but it is not listed, so
    // nothing follows "Go ".
    game.maze[exitX][exitY].east = 0; // only the exit's own north door
    showRoomActions();
    EXPECT_NE(output().find("\r\nGo \r\nShow (I)nventory"), std::string::npos);
}

// Only the first character counts, in either case, and a leading blank is not skipped. A move
// through a door ends at the opposite side of the next room: going north from (0,0) arrives at the
// south door of (0,1). A closed door or an unknown answer changes nothing and prints no message.
TEST_F(RoomActionsTest, MovesGoThroughOpenDoorsOnly)
{
    struct Case {
        std::int32_t fromX, fromY;
        std::string_view typed;
        std::int32_t toX, toY, side;
    };
    const Case cases[] = {
        {0, 0, "n", 0, 1, AtSouthDoor},     {0, 0, "E", 1, 0, AtWestDoor},
        {0, 0, "north", 0, 1, AtSouthDoor}, {0, 1, "w", 0, 1, InCentre},
        {0, 0, "s", 0, 0, InCentre},        {5, 3, "s", 5, 2, AtNorthDoor},
        {5, 3, "W", 4, 3, AtEastDoor},      {exitX, exitY, "n", exitX, exitY, InCentre},
        {1, 0, "x", 1, 0, InCentre},        {1, 0, " e", 1, 0, InCentre},
        {1, 0, "", 1, 0, InCentre},         {1, 0, "f", 1, 0, InCentre},
    };
    for (const Case& c : cases) {
        at(c.fromX, c.fromY);
        input(lines({c.typed}));
        doRoomAction();
        EXPECT_EQ(output(), "Enter your choice then press enter : ");
        EXPECT_EQ(game.x, c.toX) << c.typed << " from " << c.fromX << "," << c.fromY;
        EXPECT_EQ(game.y, c.toY) << c.typed << " from " << c.fromX << "," << c.fromY;
        EXPECT_EQ(game.side, c.side) << c.typed << " from " << c.fromX << "," << c.fromY;
    }
}

// Coordinates run from 0 to 9, and an open door alone must not carry the player past them, since
// the next access to game.maze would then be out of range.
TEST_F(RoomActionsTest, AMoveNeverLeavesTheGrid)
{
    // Open doors on every edge, as only a damaged saved game could have them.
    struct Edge {
        std::int32_t x, y;
        std::string_view typed;
    };
    const Edge edges[] = {{9, 4, "e"}, {0, 4, "w"}, {4, 0, "s"}, {4, 9, "n"}};
    for (const auto& [x, y, typed] : edges) {
        // Gives the room four open doors and neither item nor monster, so the edge is the only
        // thing left to stop the move.
        game.maze[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] = Room{1, 1, 1, 1, NoItem, 0};
        at(x, y);
        input(lines({typed}));
        doRoomAction();
        EXPECT_EQ(game.x, x) << typed;
        EXPECT_EQ(game.y, y) << typed;
    }
}

} // namespace
