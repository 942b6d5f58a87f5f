/*
 * Plays single turns of the game against scripted input and checks the exact text and the state
 * they leave. The fixture runs startUp with known draws, so a test begins with a started game. A
 * test then places the player by writing to game directly, queues typed lines with input() and,
 * where chance matters, numbers with draws(), calls playTurn(), and compares output() and game
 * with what it expects.
 */
#include "core/Game.h"

#include "Support.h"
#include "support/Screens.h"
#include "world/Maze.h"

namespace {

class GameLoopTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        // Queued before startUp, which uses both numbers: the first becomes x and the second y, so
        // the spell lies in maze[2][5].
        draws({2, 5}); // the life spell's room
        startUp();
        game.playerName = "Ann";
        game.gameStarted = 1;
    }
};

// The exit room is always entered from the east.
const std::string& exitRoom = monsterRoomFromTheEast;

TEST_F(GameLoopTest, StartUpSetsTheStartValuesAndOneLifeSpell)
{
    // Nothing left over means startUp drew one room and no more.
    EXPECT_EQ(scriptedDrawsLeft(), 0U);
    EXPECT_EQ(game.side, InCentre);
    EXPECT_EQ(game.x, 0);
    EXPECT_EQ(game.y, 0);
    EXPECT_EQ(game.runState, Playing);
    EXPECT_EQ(game.keys, 0);
    EXPECT_EQ(game.life, 10);
    EXPECT_EQ(game.playerPower, 15);
    EXPECT_EQ(game.spare, 1);
    EXPECT_EQ(game.maze[2][5].item, LifeSpell);
    // The fixed layout with one item changed; comparing every room also catches an item that was
    // put in a second place or lost.
    Maze expected = mazeLayout;
    expected[2][5].item = LifeSpell;
    for (std::size_t x = 0; x < mazeSize; ++x)
        for (std::size_t y = 0; y < mazeSize; ++y)
            EXPECT_EQ(game.maze[x][y].item, expected[x][y].item) << x << "," << y;
}

TEST_F(GameLoopTest, ExitDoorwayWithTooFewKeysTellsSoThenOffersTheRoom)
{
    game.x = exitX;
    game.y = exitY;
    game.side = AtEastDoor;
    // One key short of the 10 that open the door.
    game.keys = 9;
    // The empty line answers the message's pause and "q" the action prompt that follows.
    input(lines({"", "q"}));
    playTurn();
    const std::string room = exitRoom;
    const std::string message = crlf(R"(
Congratulations Ann, you have found the exit doorway. However, you have not found
all 10 keys you need to open the door to the real world.
Go find them


Press enter to continue)");
    const std::string actions = crlf(R"(

Ann do you wish to :
(F)ight the monster
Go (E)ast,
Show (I)nventory
(M)enu

Enter your choice then press enter : )");
    // The room appears twice because the screen is cleared and drawn again after the pause.
    const std::string expected = clearedScreen + room + message + clearedScreen + room + actions;
    EXPECT_EQ(output(), expected);
    EXPECT_EQ(game.runState, Playing);
}

TEST_F(GameLoopTest, ExitDoorwayWithTenKeysOrMoreEndsTheGame)
{
    for (const std::int32_t keys : {10, 11}) {
        // With an empty name the sentences keep their blank and comma, as in "Congratulations ,
        // you".
        for (const std::string name : {"Ann", ""}) {
            game.x = exitX;
            game.y = exitY;
            game.side = AtEastDoor;
            game.keys = keys;
            game.playerName = name;
            // The pass before left GameOver here, so without this the last check could pass on an
            // old value.
            game.runState = Playing;
            input(lines({""}));
            playTurn();
            const std::string congratulations =
                "\r\nCongratulations " + name + ", you have found the exit doorway and the end of this.\r\n";
            const std::string thanks = "Thank you for playing " + name + ", I hope you enjoyed it.\r\n";
            const std::string expected =
                clearedScreen + exitRoom + congratulations + thanks + "Press enter to continue";
            EXPECT_EQ(output(), expected) << keys << " keys, name '" << name << "'";
            EXPECT_EQ(game.runState, GameOver);
        }
    }
}

TEST_F(GameLoopTest, TeleporterRoomHandsAKillSpellAndThrowsThePlayerElsewhere)
{
    // The inventory is kept between the visits, so the second one shows that the count stays at 1
    // instead of growing to 2.
    for (int visit = 1; visit <= 2; ++visit) {
        game.x = teleporterX;
        game.y = teleporterY;
        game.side = AtSouthDoor;
        // Refused destinations first: the exit, the teleporter, the start room; then (1,0).
        draws({8, 9, 5, 5, 0, 0, 1, 0});
        // Three Enters for the story's three pauses, then "x" for the action prompt in the new
        // room.
        input(lines({"", "", "", "x"}));
        playTurn();
        EXPECT_EQ(game.inventory[KillSpell], 1);
        EXPECT_EQ(game.x, 1);
        EXPECT_EQ(game.y, 0);
        EXPECT_EQ(game.side, InCentre);
        EXPECT_EQ(scriptedDrawsLeft(), 0U);
        const std::string out = output();
        const std::string story = crlf(R"(
As you walk into this room you feel very strange.
You see a kill spell in the middle of the room
You feel as if you are being pulled somewhere else.

Press enter to continue
You pick up the kill spell just before ...

Press enter to continue
... a blinding flash of light. Where are you?
Your not in the same room as before.
You have just been into the teleporter room.
Suggestions : Dont go there again!
Press enter to continue)");
        const std::size_t at = out.find(story);
        ASSERT_NE(at, std::string::npos) << out;
        // The teleporter room is drawn first, the new room after the story, then its actions.
        EXPECT_NE(out.substr(0, at).find("5Ki6"), std::string::npos); // the kill spell lying there
        const std::string after = out.substr(at + story.size());
        // 10 is the length of "Life : 10\r", the new room's first line up to its carriage return.
        EXPECT_EQ(after.substr(0, clearedScreen.size() + 10), clearedScreen + "Life : 10\r");
        EXPECT_NE(after.find("Go (E)ast,(W)est,\r\n"), std::string::npos);
        EXPECT_TRUE(after.ends_with("Enter your choice then press enter : "));
    }
}

TEST_F(GameLoopTest, DeathTestEndsTheGameAfterTheTurn)
{
    // 0 is dead; below 0 only an edited saved game brings, and is no more alive.
    for (const std::int32_t life : {0, -3}) {
        game.life = life;
        game.runState = Playing;
        game.x = 1;
        game.y = 0;
        input(lines({"x"}));
        playTurn();
        EXPECT_TRUE(
            output().ends_with("Enter your choice then press enter : Ooops! Your dead! Try harder next time.\r\n"))
            << life;
        EXPECT_EQ(game.runState, GameOver) << life;
    }
    // The smallest life that still counts as alive; runState is set again because the loop left it
    // at GameOver.
    game.life = 1;
    game.runState = Playing;
    input(lines({"x"}));
    playTurn();
    EXPECT_EQ(output().find("Ooops!"), std::string::npos);
    EXPECT_EQ(game.runState, Playing);
}

} // namespace
