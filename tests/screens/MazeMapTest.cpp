#include "screens/MazeMap.h"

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
    game.inventory[ShowmapSpell] = 1;
    input("\n");
    showMap();
    EXPECT_EQ(output(), mapScreen);
    EXPECT_EQ(game.inventory[ShowmapSpell], 0);
}

} // namespace
