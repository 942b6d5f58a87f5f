/*
 * Casts spells against the global game and compares the exact text printed and the state left
 * behind. A test fills game first, queues random values with draws() and typed lines with input(),
 * then casts and reads output(). The scripts are part of the check, since a question or a pause
 * takes one typed line each.
 */
#include "play/Spells.h"

#include <limits>
#include <stdexcept>

#include "Support.h"

namespace {

class SpellsTest : public GameTest {};

TEST_F(SpellsTest, KillSpellRemovesTheMonsterAndIsUsedUp)
{
    game.inventory[KillSpell] = 1;
    currentRoom().monster = 4;
    input("\n");
    castKillSpell();
    EXPECT_EQ(output(), "The monster has been killed\r\n\r\n\r\nPress enter to continue");
    EXPECT_EQ(game.inventory[KillSpell], 0);
    EXPECT_EQ(currentRoom().monster, 0);
}

const std::string lifeWarning = clearedScreen +
                                crlf("WARNING : Life spells are unstable. They change your life energy\n"
                                     "          to anything between 5 and 20 points.\n"
                                     "\n") +
                                "Proceed? y/n : ";

TEST_F(SpellsTest, LifeSpellSetsLifeFrom5To20)
{
    struct Case {
        std::int32_t before, draw, after;
    };
    // The new life is 5 plus the draw, whatever it was before: 0 gives 5, 15 gives 20, and 7 gives
    // 12 even from the smallest 32-bit value.
    for (const Case c : {Case{18, 0, 5}, Case{3, 15, 20}, Case{std::numeric_limits<std::int32_t>::min(), 7, 12}}) {
        game.life = c.before;
        game.inventory[LifeSpell] = 1;
        draws({c.draw});
        input(lines({"y", ""}));
        castLifeSpell();
        EXPECT_EQ(output(),
                  lifeWarning + "Your life is now " + std::to_string(c.after) + " points.\r\nPress enter to continue");
        EXPECT_EQ(game.life, c.after);
        // Unlike the kill spell, this one stays in the inventory after use.
        EXPECT_EQ(game.inventory[LifeSpell], 1);
    }
    draws({16}); // a seventeenth value is out of the range
    input(lines({"y", ""}));
    // Draws 0 to 15 are the ones accepted, so 16 ends in an exception instead of a life of 21.
    EXPECT_THROW(castLifeSpell(), std::logic_error);
}

TEST_F(SpellsTest, DecliningASpellChangesNothingAndDoesNotPause)
{
    game.life = 7;
    // There must be some lead here, or the gold spell would return before it asks its question.
    game.inventory[LeadBlock] = 2;
    game.inventory[GoldBar] = 1;
    // An empty line and an unknown letter count as a refusal, just like "n".
    for (const std::string_view answer : {"n", "", "x"}) {
        input(std::string(answer) + "\n"); // no draws, no pause
        castLifeSpell();
        EXPECT_EQ(output(), lifeWarning) << answer;
        input(std::string(answer) + "\n");
        castLeadToGoldSpell();
        EXPECT_TRUE(output().ends_with("\r\n\r\nContinue? y/n : ")) << answer;
    }
    EXPECT_EQ(game.life, 7);
    EXPECT_EQ(game.inventory[LeadBlock], 2);
    EXPECT_EQ(game.inventory[GoldBar], 1);
}

TEST_F(SpellsTest, LeadToGoldTurnsEveryLeadBlockIntoAGoldBar)
{
    game.inventory[LeadToGoldSpell] = 1;
    game.inventory[LeadBlock] = 1;
    game.inventory[GoldBar] = 12; // 260 after the spell: the load limit is not applied
    input(lines({"y", "", "after"}));
    castLeadToGoldSpell();
    EXPECT_EQ(output(), crlf("\n\nYou have 1 blocks of lead in your inventory.\n"
                             "They will all be turned into gold.\n"
                             "\n"
                             "Continue? y/n : \n"
                             "Done.\n") +
                            "Press enter to continue");
    EXPECT_EQ(game.inventory[LeadBlock], 0);
    EXPECT_EQ(game.inventory[GoldBar], 13);
    EXPECT_EQ(game.inventory[LeadToGoldSpell], 1);
    // The answer and the pause took one line each, so the third scripted line is still waiting.
    EXPECT_EQ(readLine(), "after");
}

TEST_F(SpellsTest, LeadToGoldWithoutLeadSaysSoAndReturns)
{
    game.inventory[LeadToGoldSpell] = 1;
    castLeadToGoldSpell(); // no input: a question or a pause would throw
    EXPECT_EQ(output(), "\r\n\r\nYou have no blocks of lead in your inventory.\r\n");
    EXPECT_EQ(game.inventory[LeadToGoldSpell], 1);
}

TEST_F(SpellsTest, LeadToGoldStopsAtTheLargestCount)
{
    game.inventory[LeadBlock] = 5;
    // One more bar fits below the 32-bit limit, so adding 5 would overflow. The count stops at the
    // maximum and all five blocks are still used up.
    game.inventory[GoldBar] = std::numeric_limits<std::int32_t>::max() - 1;
    input(lines({"y", ""}));
    castLeadToGoldSpell();
    output();
    EXPECT_EQ(game.inventory[GoldBar], std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(game.inventory[LeadBlock], 0);
}

TEST_F(SpellsTest, TeleportDestinationsRefuseExitTeleporterAndStart)
{
    game.x = 4;
    game.y = 6;
    game.side = AtWestDoor;
    // Values are taken in pairs, x then y. The first three pairs are refused and drawn again, and
    // the fourth, (4,6), is accepted, which leaves no draws over.
    draws({exitX, exitY, teleporterX, teleporterY, startX, startY, 4, 6});
    pickTeleportDestination();
    EXPECT_EQ(output(), "");
    EXPECT_EQ(scriptedDrawsLeft(), 0U);
    EXPECT_EQ(game.x, 4); // the room the player was in may come up again
    EXPECT_EQ(game.y, 6);
    EXPECT_EQ(game.side, InCentre);

    draws({0, 5}); // column first: (0,5), not (5,0)
    pickTeleportDestination();
    EXPECT_EQ(game.x, 0);
    EXPECT_EQ(game.y, 5);
}

TEST_F(SpellsTest, TeleportationSpellMovesThePlayerAndStays)
{
    game.inventory[TeleportationSpell] = 1;
    draws({9, 8});
    input("\n");
    castTeleportSpell();
    EXPECT_EQ(output(), clearedScreen + "Teleportation complete\r\nPress enter to continue" + clearedScreen);
    EXPECT_EQ(game.x, 9);
    EXPECT_EQ(game.y, 8);
    EXPECT_EQ(game.side, InCentre);
    EXPECT_EQ(game.inventory[TeleportationSpell], 1);
}

} // namespace
