/*
 * Feeds typed answers to the menu and checks what it prints and what it leaves in the one game
 * state that the fixture and the menu share. A test changes that state first, then queues its
 * answers, then runs the menu, since both the choices offered and the result depend on it.
 */
#include "menu/GameMenu.h"

#include "Support.h"
#include "world/Maze.h"

namespace {

class GameMenuTest : public GameTest {
protected:
    void SetUp() override
    {
        // The base set-up goes first, so nothing it does can undo the maze, name and life set
        // after it.
        GameTest::SetUp();
        setUpMaze();
        game.playerName = "Ann";
        game.life = 10;
    }
};

const std::string annsFirstMenu = clearedScreen + crlf(R"(Ann do you wish to :
(L)oad game
(N)ew game
E(x)it

Enter your choice then press enter : )");

const std::string playMenu = clearedScreen + crlf(R"(Ann do you wish to :
(S)ave game
(B)ack to game
(L)oad game
(N)ew game
E(x)it

Enter your choice then press enter : )");

TEST_F(GameMenuTest, FirstMenuOffersNoSaveAndNoBack)
{
    // Five refused answers, " x" with its leading blank among them, each bring the menu back; with
    // the first showing that makes six.
    input(lines({"s", "B", "7", "", " x", "x"}));
    gameMenu();
    std::string expected;
    for (int shown = 0; shown < 6; ++shown)
        expected += annsFirstMenu;
    EXPECT_EQ(output(), expected);
    EXPECT_EQ(game.runState, ExitChosen);
}

TEST_F(GameMenuTest, MenuDuringPlayGoesBackWithNothingChanged)
{
    // A started game gets the longer menu; "q" is refused and shows it again, hence two copies.
    game.gameStarted = 1;
    game.x = 3;
    game.y = 4;
    input(lines({"q", "b"}));
    gameMenu();
    EXPECT_EQ(output(), playMenu + playMenu);
    EXPECT_EQ(game.runState, Playing);
    EXPECT_EQ(game.x, 3);
    EXPECT_EQ(game.y, 4);
}

TEST_F(GameMenuTest, EmptyNameStillLeadsTheMenu)
{
    game.playerName = "";
    input(lines({"X"}));
    gameMenu();
    EXPECT_TRUE(output().starts_with(clearedScreen + " do you wish to :\r\n"));
}

TEST_F(GameMenuTest, NewGamePutsTheLayoutBackAndKeepsWhatThePlayerHas)
{
    // Keys, life and rubies must outlast the new layout, while position, side and rooms must not.
    game.gameStarted = 1;
    game.x = 6;
    game.y = 2;
    game.side = AtWestDoor;
    game.keys = 4;
    game.life = 17;
    game.inventory[Ruby] = 2;
    game.maze[0][0] = Room{1, 1, 0, 0, NoItem, 0}; // key taken, monster beaten
    game.maze[2][5].item = LifeSpell;
    game.maze[1][0].item = Emerald; // dropped
    game.saveFileName = "kept.sav";
    input(lines({"n"}));
    gameMenu();
    EXPECT_EQ(game.x, 0);
    EXPECT_EQ(game.y, 0);
    EXPECT_EQ(game.side, InCentre);
    EXPECT_EQ(game.keys, 4);
    EXPECT_EQ(game.life, 17);
    EXPECT_EQ(game.inventory[Ruby], 2);
    EXPECT_EQ(game.saveFileName, "kept.sav");
    EXPECT_EQ(game.maze[0][0].item, Key);
    EXPECT_EQ(game.maze[0][0].monster, 1);
    EXPECT_EQ(game.maze[2][5].item, NoItem);
    EXPECT_EQ(game.maze[1][0].item, NoItem);
    EXPECT_EQ(game.runState, Playing);
}

} // namespace
