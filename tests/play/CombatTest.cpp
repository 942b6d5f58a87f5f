/*
 * Plays whole fights through fightMonster and compares the text, the life left and the room's
 * monster with exact expectations. Each test scripts the random values with draws and the typed
 * lines with input before the fight, then takes the text with output. A drawn value is an offset
 * from 7, the least power and the least strike, so a script reads monster power, then a monster
 * strike and a player strike for each round.
 */
#include "play/Combat.h"

#include <limits>
#include <stdexcept>

#include "Support.h"

namespace {

// The player stands in (0,0) with a monster, 10 life points and the usual power of 15.
class CombatTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        game.life = 10;
        game.playerPower = 15;
        // Monster 0 means none, so any test that wins a fight leaves the room empty.
        currentRoom().monster = 2;
    }
};

// The player's maximum is fixed at 15 here, so a test that changes playerPower spells out its own
// opening.
std::string fightOpening(std::string_view monsterPower)
{
    return clearedScreen + "The moster has maximum power " + std::string(monsterPower) +
           ". You have maximum power 15.\r\nReally fight it? y/n : ";
}

TEST_F(CombatTest, AFightStartsOnlyOnYes)
{
    // An empty line or a space before the y counts as no. One draw is still needed, since the
    // monster's power is shown before the question.
    for (const std::string_view answer : {"n", "N", "", " y", "x"}) {
        draws({0});
        input(std::string(answer) + "\n");
        fightMonster();
        EXPECT_EQ(output(), fightOpening("7")) << answer;
        EXPECT_EQ(game.life, 10) << answer;
        EXPECT_EQ(currentRoom().monster, 2) << answer;
    }
}

TEST_F(CombatTest, MonsterPowerIsDrawnFrom7To14)
{
    draws({7});
    input("n\n");
    fightMonster();
    EXPECT_EQ(output(), fightOpening("14"));
    draws({8}); // a ninth value is out of the range
    input("n\n");
    EXPECT_THROW(fightMonster(), std::logic_error);
}

TEST_F(CombatTest, LostRoundDrawAndWinWordForWord)
{
    // Power 10; the monster's strike is drawn first in every round.
    draws({3, 3, 0, 0, 0, 3, 8});
    // The second y answers the lost round and the first empty line the draw: an empty answer
    // fights on here, though it refuses the opening question. The second empty line ends the
    // pause.
    input(lines({"y", "y", "", "", "after"}));
    fightMonster();
    EXPECT_EQ(output(), fightOpening("10") +
                            crlf("You strike with 7 force. The moster strikes with 10 force.\n"
                                 "The monster won, fight again? y/n : "
                                 "You strike with 7 force. The moster strikes with 7 force.\n"
                                 "You drew, fight again? y/n : "
                                 "You strike with 15 force. The moster strikes with 10 force.\n"
                                 "You won, the monster is dead!\n") +
                            "Press enter to continue");
    // The lost round costs one point and the draw none: 10 - 1 = 9.
    EXPECT_EQ(game.life, 9);
    EXPECT_EQ(currentRoom().monster, 0);
    EXPECT_EQ(readLine(), "after");
    EXPECT_EQ(scriptedDrawsLeft(), 0U);
}

TEST_F(CombatTest, StrikesStayWithinTheirRanges)
{
    struct Case {
        std::vector<std::int32_t> draws; // power, then monster strike, then player strike
        bool valid;
    };
    const Case cases[] = {
        {{3, 3, 8}, true},  // 10 against 15
        {{3, 4, 0}, false}, // the monster cannot strike 11 with power 10
        {{3, 0, 9}, false}, // nor the player 16 with power 15
        {{0, 0, 8}, true},  // power 7: the monster always strikes 7
        {{0, 1, 0}, false},
    };
    for (const Case& c : cases) {
        // A won case clears the monster, so it is put back each time.
        currentRoom().monster = 2;
        draws(c.draws);
        input(lines({"y", "n", ""}));
        if (c.valid) {
            EXPECT_NO_THROW(fightMonster());
        } else {
            EXPECT_THROW(fightMonster(), std::logic_error);
        }
        output();
    }
}

TEST_F(CombatTest, FleeingAfterALostRoundOrADraw)
{
    struct Case {
        std::vector<std::int32_t> draws;
        std::string_view answer;
        std::string_view question;
        std::int32_t life;
    };
    // The first two rows strike 14 against 7 and cost a life point; the last strikes 7 against 7
    // and costs none.
    const Case cases[] = {
        {{7, 7, 0}, "n", "The monster won, fight again? y/n : ", 9},
        {{7, 7, 0}, "No", "The monster won, fight again? y/n : ", 9},
        {{7, 0, 0}, "N", "You drew, fight again? y/n : ", 10},
    };
    for (const Case& c : cases) {
        game.life = 10;
        draws(c.draws);
        input(lines({"y", c.answer}));
        fightMonster();
        const std::string played = output();
        EXPECT_TRUE(played.ends_with(c.question)) << c.answer;
        EXPECT_EQ(game.life, c.life) << c.answer;
        EXPECT_EQ(currentRoom().monster, 2) << c.answer;
    }
}

TEST_F(CombatTest, TheLastLifePointEndsTheFightWithoutAWord)
{
    game.life = 1;
    draws({7, 7, 0});
    input("y\n"); // nothing more: a question or a pause would throw
    fightMonster();
    EXPECT_EQ(output(), fightOpening("14") + crlf("You strike with 7 force. The moster strikes with 14 force.\n"));
    EXPECT_EQ(game.life, 0);
    EXPECT_EQ(currentRoom().monster, 2);
}

TEST_F(CombatTest, TheMonsterDiesOnlyAfterThePause)
{
    // The player's 7 + 1 = 8 beats the monster's 7, so the pause is the only read left, and the
    // room must not be cleared before it returns.
    draws({0, 0, 1});
    input("y\n"); // the input ends at the pause
    EXPECT_THROW(fightMonster(), InputEnded);
    EXPECT_EQ(currentRoom().monster, 2);
}

TEST_F(CombatTest, LoadedPowersAndLifeAtTheExtremes)
{
    // A power below 7 strikes 7: the range collapses rather than empties.
    game.playerPower = 3;
    draws({0, 0, 0});
    input(lines({"y", "n"}));
    fightMonster();
    EXPECT_EQ(output(), clearedScreen +
                            crlf("The moster has maximum power 7. You have maximum power 3.\n"
                                 "Really fight it? y/n : You strike with 7 force. The moster strikes with 7 force.\n") +
                            "You drew, fight again? y/n : ");

    game.playerPower = std::numeric_limits<std::int32_t>::max();
    // 7 + (max - 7) is exactly the maximum, the top of the range, reached without overflow.
    draws({0, 0, std::numeric_limits<std::int32_t>::max() - 7});
    input(lines({"y", ""}));
    fightMonster();
    EXPECT_NE(output().find("You strike with 2147483647 force."), std::string::npos);
    EXPECT_EQ(currentRoom().monster, 0);

    // A life already at the lowest value ends the fight as a death does.
    currentRoom().monster = 2;
    game.playerPower = 15;
    game.life = std::numeric_limits<std::int32_t>::min();
    draws({7, 7, 0});
    input("y\n");
    fightMonster();
    // Taking a point from the lowest value would overflow, so the life must stay as it is.
    EXPECT_EQ(game.life, std::numeric_limits<std::int32_t>::min());
    EXPECT_TRUE(output().ends_with("strikes with 14 force.\r\n"));
}

} // namespace
