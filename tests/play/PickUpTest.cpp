/*
 * Lays an item in the first room, calls pickUp and checks the message, the inventory, the keys,
 * the life and what is left lying. Treasures and spells are taken while the load stays within 250;
 * keys are counted and food is eaten whatever the load. A mystery treasure first draws its real
 * kind, which then follows the weight or the food rule. Taking the output also empties it, so each
 * check sees only the text since the last one.
 */
#include "play/PickUp.h"

#include <limits>

#include "Support.h"
#include "world/ItemCatalogue.h"

namespace {

constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();

// No cleared screen stands in front, so this text can directly follow a mystery's reveal.
const std::string tooHeavy = crlf("If you pick this up you will be carrying too much weight.\n"
                                  "If you want to pick this up, drop some other less important items.\n") +
                             "Press enter to continue";

// The player stands in (0,0), which holds whatever a test lays there.
class PickUpTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        game.life = 10;
    }
    static void lay(std::int32_t kind) { currentRoom().item = kind; }
    static std::int32_t lying() { return currentRoom().item; }
};

TEST_F(PickUpTest, TreasuresAndSpellsAreTakenUpToTheLoadLimit)
{
    struct Case {
        std::int32_t treasures, lifeSpells; // 5 and 3 weight each
        ItemKind kind;
        bool taken;
    };
    // The limit is inclusive: a load of exactly 250 is accepted and 251 is refused.
    const Case cases[] = {
        {49, 0, Emerald, true},           // 245 + 5 = 250
        {48, 2, Emerald, false},          // 246 + 5 = 251
        {47, 4, KillSpell, true},         // 247 + 3 = 250
        {49, 1, ShowmapSpell, false},     // 248 + 3
        {0, 0, PlatinumBlock, true},      // 30 of 250
        {0, 0, TeleportationSpell, true}, // 3 of 250
    };
    for (const Case& c : cases) {
        // No case lays a treasure or a life spell, so the count of the laid kind starts at 0 and
        // ends at 1 or 0.
        game.inventory = {};
        game.inventory[Treasure] = c.treasures;
        game.inventory[LifeSpell] = c.lifeSpells;
        lay(c.kind);
        // A refusal reads the empty line as its pause and leaves "next"; a silent pick-up reads
        // nothing and leaves the empty line.
        input("\nnext\n");
        pickUp();
        const std::int32_t weightBefore = c.treasures * 5 + c.lifeSpells * 3;
        EXPECT_EQ(output(), c.taken ? "" : tooHeavy) << weightBefore;
        EXPECT_EQ(game.inventory[static_cast<std::size_t>(c.kind)], c.taken ? 1 : 0) << weightBefore;
        EXPECT_EQ(lying(), c.taken ? NoItem : c.kind) << weightBefore;
        EXPECT_EQ(readLine(), c.taken ? "" : "next") << "a refusal pauses once: " << weightBefore;
    }
}

TEST_F(PickUpTest, KeysAndFoodAreTakenWhateverTheLoad)
{
    game.inventory[LeadBlock] = 10; // 400, far over the limit
    const Inventory before = game.inventory;
    lay(Key);
    pickUp();
    EXPECT_EQ(output(), "");
    EXPECT_EQ(game.keys, 1);
    EXPECT_EQ(lying(), NoItem);

    lay(Food);
    input("\nnext\n");
    pickUp();
    EXPECT_EQ(output(), crlf("Youve found food! You now have 12 life points\n") + "Press enter to continue");
    EXPECT_EQ(game.life, 12);
    EXPECT_EQ(lying(), NoItem);
    EXPECT_EQ(readLine(), "next");
    EXPECT_EQ(game.inventory, before);
    EXPECT_EQ(game.keys, 1);
}

TEST_F(PickUpTest, LoadedExtremesNeitherOverflowNorWrap)
{
    game.keys = int32Max;
    lay(Key);
    pickUp();
    EXPECT_EQ(game.keys, int32Max);

    // Food gives 2 points, one more than fits here, so the life stops at the maximum.
    game.life = int32Max - 1;
    lay(Food);
    input("\n");
    pickUp();
    EXPECT_EQ(output(), crlf("Youve found food! You now have 2147483647 life points\n") + "Press enter to continue");
    EXPECT_EQ(game.life, int32Max);

    // The carried weight is far beyond 32 bits either way.
    game.inventory[LeadBlock] = int32Max;
    lay(Ruby);
    input("\n");
    pickUp();
    EXPECT_EQ(output(), tooHeavy);
    game.inventory[LeadBlock] = int32Min;
    game.inventory[Ruby] = int32Max;
    // The ruby refused above still lies here. The negative lead count brings the load below the
    // limit, so the ruby leaves the room while its count, already at the maximum, stays put.
    pickUp();
    EXPECT_EQ(output(), "");
    EXPECT_EQ(game.inventory[Ruby], int32Max);
    EXPECT_EQ(lying(), NoItem);
}

TEST_F(PickUpTest, NothingHappensWithAMonsterOrWithoutATakeableItem)
{
    struct Case {
        std::int32_t item, monster;
    };
    // The first five items could be taken but for the monster; the last four have no monster but
    // are nothing to take.
    const Case cases[] = {{Treasure, 3},  {Key, 1}, {Food, 9}, {MysteryTreasure, 2}, {ShowmapSpell, 5}, {NoItem, 0},
                          {BlankItem, 0}, {9, 0},   {12, 0}};
    for (const Case& c : cases) {
        game = GameState{};
        game.life = 10;
        lay(c.item);
        currentRoom().monster = c.monster;
        pickUp(); // no input and no draws: any read or draw would throw
        EXPECT_EQ(output(), "") << c.item;
        EXPECT_EQ(lying(), c.item) << c.item;
        EXPECT_EQ(game.inventory, Inventory{}) << c.item;
        EXPECT_EQ(game.keys, 0) << c.item;
        EXPECT_EQ(game.life, 10) << c.item;
    }
}

TEST_F(PickUpTest, TheMysteryRerollRefusesKeysMysteriesAndNamelessKinds)
{
    for (std::int32_t kind = 0; kind < itemKindCount; ++kind) {
        game = GameState{};
        game.life = 10;
        lay(MysteryTreasure);
        // The diamond is drawn only when the first kind is refused, so the draws left tell the two
        // apart: 0 after a reroll, 1 without.
        draws({kind, Diamond});
        input("\n");
        pickUp();
        output();
        const bool refused = kind == MysteryTreasure || kind == Key || !isRealItem(kind);
        EXPECT_EQ(scriptedDrawsLeft(), refused ? 0U : 1U) << kind;
    }
}

// Every spell, the teleportation and kill spells too, is revealed by its catalogue name and
// weighed as a treasure is: taken when it fits, else left in the room as what it is.
TEST_F(PickUpTest, AMysteryRevealsItsKindAndIsTakenWhenItFits)
{
    struct Case {
        ItemKind kind;
        const char* name;
        std::int32_t treasures; // 5 weight each
        bool taken;
    };
    const Case cases[] = {
        {LifeSpell, "life spell", 0, true},
        {TeleportationSpell, "teleportation spell", 0, true},
        {KillSpell, "kill spell", 0, true},
        {TeleportationSpell, "teleportation spell", 49, true}, // 245 + 3 = 248
        {KillSpell, "kill spell", 50, false},                  // 250 + 3
        {TeleportationSpell, "teleportation spell", 50, false},
        {Diamond, "diamond", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string(c.taken ? ", taken" : ", too heavy"));
        game.inventory = {};
        game.inventory[Treasure] = c.treasures;
        lay(MysteryTreasure);
        draws({c.kind});
        input("\nnext\n");
        pickUp();
        const std::string revealed = clearedScreen + crlf("The treasure is a " + std::string(c.name) + "\n");
        // An ordinary item is taken silently, but a mystery that fits says so and pauses. A
        // refusal pauses too, so one line is read either way.
        EXPECT_EQ(output(), revealed + (c.taken ? crlf("Picked Up\n") + "Press enter to continue" : tooHeavy));
        EXPECT_EQ(game.inventory[static_cast<std::size_t>(c.kind)], c.taken ? 1 : 0);
        EXPECT_EQ(lying(), c.taken ? NoItem : c.kind) << "a spell too heavy lies in the room as itself";
        EXPECT_EQ(readLine(), "next") << "one pause";
    }
}

TEST_F(PickUpTest, ATooHeavyMysteryLeavesItsRevealedKindInTheRoom)
{
    game.inventory[GoldBar] = 11; // 220
    game.inventory[Treasure] = 2; // 230
    ASSERT_EQ(carriedWeight(), 230);
    lay(MysteryTreasure);
    // The first six kinds are refused one after another and the seventh settles it: 230 + 30 =
    // 260, over the limit.
    draws({MysteryTreasure, Key, 9, NoItem, BlankItem, 12, PlatinumBlock});
    input("\n");
    pickUp();
    EXPECT_EQ(output(), clearedScreen + crlf("The treasure is a platinum block\n") + tooHeavy);
    EXPECT_EQ(lying(), PlatinumBlock);
    EXPECT_EQ(game.inventory[PlatinumBlock], 0);

    // Later it is an ordinary platinum block: no draw, and taken once there is room.
    game.inventory[GoldBar] = 0;
    // The script and the input are used up, so a reroll or a pause would throw. The load is now 10
    // + 30 = 40.
    pickUp();
    EXPECT_EQ(output(), "");
    EXPECT_EQ(game.inventory[PlatinumBlock], 1);
    EXPECT_EQ(lying(), NoItem);
}

TEST_F(PickUpTest, AMysteryFoodFeedsWithTheFoodMessageOnly)
{
    lay(MysteryTreasure);
    // Food skips both the line naming the treasure and "Picked Up", and reads a single pause.
    draws({Food});
    input("\n");
    pickUp();
    EXPECT_EQ(output(),
              clearedScreen + crlf("Youve found food! You now have 12 life points\n") + "Press enter to continue");
    EXPECT_EQ(game.life, 12);
    EXPECT_EQ(lying(), NoItem);
}

} // namespace
