/*
 * Checks the inventory screen, the use dialogue and the drop dialogue by running showInventory,
 * useSpells and dropItem on the shared game state and comparing what they print. A test sets
 * counts in game.inventory, queues typed lines with input and, where a room is picked at random,
 * queues numbers with draws; the call then consumes both. output() hands back only the text
 * printed since it was last called, which lets the looping tests compare one case at a time. A
 * marker such as "after" is queued last and read back to prove that a dialogue took exactly its
 * own lines.
 */
#include "play/Inventory.h"

#include <limits>

#include "Support.h"
#include "world/Maze.h"

namespace {

// The player stands in (0,0) of an empty maze unless a test lays out the real one.
class InventoryTest : public GameTest {};

// Screen of a player who holds nothing. It stops at (B)ack to map because the drop and use lines
// appear only when something is held. The spells are numbered from 14, so a row's number is not
// its position in the list.
const std::string emptyScreen =
    clearedScreen + crlf(R"(Number of keys : 0     Inventory weight : 0 out of 250     Points : 0

1. 0 treasure(s)
2. 0 diamond(s)
3. 0 gold bar(s)
4. 0 platinum block(s)
5. 0 emerald(s)
6. 0 lead block(s)
7. 0 sapphire(s)
8. 0 gold sack(s)
9. 0 ruby(s)
14. 0 teleportation spell(s)
15. 0 kill spell(s)
16. 0 lead to gold spell(s)
17. 0 life spell(s)
18. 0 showmap spell(s)

(B)ack to map
)");

// An unknown letter and an empty line both lead to a plain redraw without a message, so the three
// answers x, empty and b give three identical screens. The fourth line must still be unread when
// the screen closes.
TEST_F(InventoryTest, EmptyInventoryIsRedrawnUntilBack)
{
    input(lines({"x", "", "b", "after"}));
    showInventory();
    EXPECT_EQ(output(), emptyScreen + emptyScreen + emptyScreen);
    EXPECT_EQ(readLine(), "after");
}

// The weight is 2 treasures at 5, a lead block at 40 and a spell at 3, which gives 10 + 40 + 3 =
// 53.
TEST_F(InventoryTest, TotalsCountsAndOptions)
{
    game.keys = 3;
    game.inventory[Treasure] = 2;
    game.inventory[LeadBlock] = 1;
    game.inventory[ShowmapSpell] = 1;
    // A capital B closes the screen just as the small one does in the other tests.
    input("B\n");
    showInventory();
    EXPECT_EQ(output(), clearedScreen + crlf(R"(Number of keys : 3     Inventory weight : 53 out of 250     Points : 170

1. 2 treasure(s)
2. 0 diamond(s)
3. 0 gold bar(s)
4. 0 platinum block(s)
5. 0 emerald(s)
6. 1 lead block(s)
7. 0 sapphire(s)
8. 0 gold sack(s)
9. 0 ruby(s)
14. 0 teleportation spell(s)
15. 0 kill spell(s)
16. 0 lead to gold spell(s)
17. 0 life spell(s)
18. 1 showmap spell(s)

(D)rop item
(U)se spell
(B)ack to map
)"));
}

// With each slot at 2147483647 the totals must be summed in more than 32 bits: the weight is 153
// times that count and the points 850 times. The smallest key count checks that a negative number
// is printed unchanged.
TEST_F(InventoryTest, TotalsDoNotOverflow)
{
    game.keys = std::numeric_limits<std::int32_t>::min();
    game.inventory.fill(std::numeric_limits<std::int32_t>::max());
    input("b\n");
    showInventory();
    EXPECT_NE(output().find("Number of keys : -2147483648     Inventory weight : 328564997991 out of 250     "
                            "Points : 1825361099950\r\n"),
              std::string::npos);
}

// A single spell is enough for the use line, whichever spell it is. The drop line comes with it,
// although dropItem accepts no spell.
TEST_F(InventoryTest, AnyOneSpellShowsTheUseOption)
{
    for (const ItemKind spell : {TeleportationSpell, KillSpell, LeadToGoldSpell, LifeSpell, ShowmapSpell}) {
        // Emptying the inventory first keeps the spell of the previous round from producing the
        // line on its own.
        game.inventory = {};
        game.inventory[spell] = 1;
        input("b\n");
        showInventory();
        EXPECT_TRUE(output().ends_with("\r\n\r\n(D)rop item\r\n(U)se spell\r\n(B)ack to map\r\n")) << spell;
    }
}

// The letters u and d work even while their lines are hidden, so both dialogues have to cope with
// an empty inventory.
TEST_F(InventoryTest, UseAndDropRunEvenWhenNotOffered)
{
    input(lines({"u", "", "d", "1", "", "b"}));
    showInventory();
    // A refused drop waits for enter without printing a prompt, then clears the screen. The redraw
    // clears it again, which is why clearedScreen stands directly before emptyScreen, which itself
    // begins with one.
    EXPECT_EQ(output(), emptyScreen + "You have nothing to use\r\nPress enter to continue" + emptyScreen +
                            crlf("Drop what item? (Enter number)\n"
                                 "You have none of that item, you cannot drop one.\n") +
                            clearedScreen + emptyScreen);
}

// A kill spell counts as usable only with a monster in the room. Here there is none, so the spell
// is held but the answer is the same as for an empty inventory, followed by one pause.
TEST_F(InventoryTest, AKillSpellWithoutAMonsterHasNothingToUse)
{
    game.inventory[KillSpell] = 1;
    input(lines({"", "after"}));
    useSpells();
    EXPECT_EQ(output(), "You have nothing to use\r\nPress enter to continue");
    EXPECT_EQ(readLine(), "after");
}

// Runs the drop dialogue over accepted, unknown and malformed answers, and checks after each one
// the text, the lines consumed, the room and the counts.
TEST_F(InventoryTest, DropAnswers)
{
    struct Case {
        std::string typed;
        std::string_view answer;
    };
    // Numbers 14 to 18 are refused although one of each spell is held, so the refusal is about the
    // kind and not the count. Number 10 has no row on the screen but is still accepted and found
    // empty. 2147483648 is one more than 32 bits can hold and is treated like a word. The last
    // answer shows that blanks and empty lines before the number are skipped and the text after it
    // is ignored.
    const Case cases[] = {
        {"0", "No such item"},
        {"11", "No such item"},
        {"14", "No such item"},
        {"15", "No such item"},
        {"16", "No such item"},
        {"17", "No such item"},
        {"18", "No such item"},
        {"-1", "No such item"},
        {"-2147483648", "No such item"},
        {"2147483648", "No such item"},
        {"two", "No such item"},
        {"10", "You have none of that item, you cannot drop one."},
        {"1", "You have none of that item, you cannot drop one."},
        {"  \n\n  3 gold bars", "Dropped"},
    };
    for (const Case& c : cases) {
        // A fresh state empties the room again; otherwise an earlier drop would turn the next one
        // into the question about an occupied room.
        game = GameState{};
        for (const ItemKind spell : {TeleportationSpell, KillSpell, LeadToGoldSpell, LifeSpell, ShowmapSpell})
            game.inventory[spell] = 1;
        game.inventory[GoldBar] = 2;
        const Inventory before = game.inventory;
        // The first line end closes the answer and the second one answers the pause, so "after"
        // must be the next line.
        input(c.typed + "\n\nafter\n");
        dropItem();
        EXPECT_EQ(output(), "Drop what item? (Enter number)\r\n" + std::string(c.answer) + "\r\n" + clearedScreen)
            << c.typed;
        EXPECT_EQ(readLine(), "after") << c.typed;
        // The expected state follows from the expected text: only "Dropped" moves a gold bar,
        // taking the count from 2 to 1 and laying the bar in the room.
        const bool dropped = c.answer == "Dropped";
        EXPECT_EQ(currentRoom().item, dropped ? GoldBar : NoItem) << c.typed;
        EXPECT_EQ(game.inventory[GoldBar], dropped ? 1 : 2) << c.typed;
        if (!dropped) {
            EXPECT_EQ(game.inventory, before) << c.typed;
        }
    }
}

// A count below zero must be treated as having none. A check for exactly zero would let the drop
// go ahead and subtract one from the smallest 32-bit number.
TEST_F(InventoryTest, ANegativeLoadedCountHasNothingToDrop)
{
    game.inventory[Treasure] = std::numeric_limits<std::int32_t>::min();
    input(lines({"1", ""}));
    dropItem();
    EXPECT_EQ(output(),
              "Drop what item? (Enter number)\r\nYou have none of that item, you cannot drop one.\r\n" + clearedScreen);
    EXPECT_EQ(game.inventory[Treasure], std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(currentRoom().item, NoItem);
}

const std::string roomTaken = crlf("Drop what item? (Enter number)\n"
                                   "This room already has an item in it, your dropped item will be placed randomly\n"
                                   "in the rooms.\n"
                                   "Continue? y/n\n");

// Each pair of draws is a candidate room, x before y. The teleporter room (5,5) and (9,8) are
// refused though empty, (0,0) holds the key and (2,0) an item, so the ruby lands in the fifth
// candidate, the exit room.
TEST_F(InventoryTest, ADropIntoAnOccupiedRoomGoesToARandomRoom)
{
    setUpMaze();                                       // (0,0) holds a key
    game.maze[teleporterX][teleporterY].item = NoItem; // refused although empty
    ASSERT_EQ(game.maze[9][8].item, NoItem);           // refused although empty
    ASSERT_EQ(game.maze[exitX][exitY].item, NoItem);
    game.inventory[Ruby] = 1;
    draws({5, 5, 9, 8, 0, 0, 2, 0, exitX, exitY});
    // Menu number 9 stands for the ruby; y accepts the random placement and the empty line answers
    // the pause.
    input(lines({"9", "y", ""}));
    dropItem();
    EXPECT_EQ(output(), roomTaken + "Dropped\r\n" + clearedScreen);
    EXPECT_EQ(game.maze[exitX][exitY].item, Ruby);
    EXPECT_EQ(currentRoom().item, Key);
    EXPECT_EQ(game.inventory[Ruby], 0);
    // All ten numbers being used proves that the four earlier rooms were tried and rejected.
    EXPECT_EQ(scriptedDrawsLeft(), 0U);
}

// Declining keeps the ruby and prints no further message, but the dialogue still waits for enter
// before it clears the screen.
TEST_F(InventoryTest, ARandomDropCanBeDeclined)
{
    setUpMaze();
    game.inventory[Ruby] = 1;
    input(lines({"9", "n", ""})); // no draws
    dropItem();
    EXPECT_EQ(output(), roomTaken + clearedScreen);
    EXPECT_EQ(game.inventory[Ruby], 1);
}

// Drawing rooms until a free one turns up would never end in a full maze, so that case has to be
// detected before the first draw. The player is still asked first and learns of it only after
// answering y.
TEST_F(InventoryTest, ARandomDropWithEveryRoomFullKeepsTheItem)
{
    for (auto& column : game.maze)
        for (Room& room : column)
            room.item = Treasure;
    game.inventory[Ruby] = 1;
    input(lines({"9", "y", "", "after"})); // no draws: searching would throw
    dropItem();
    EXPECT_EQ(output(), roomTaken + "Every room already holds an item, so you keep yours.\r\n" + clearedScreen);
    EXPECT_EQ(game.inventory[Ruby], 1);
    EXPECT_EQ(readLine(), "after");
}

// Compares positions in the output to prove the order: the screen with two diamonds, the drop,
// then the screen with one. A diamond weighs 5 and scores 50, so the totals fall from 10 and 100
// to 5 and 50.
TEST_F(InventoryTest, ADroppedItemShowsOnTheNextScreen)
{
    game.inventory[Diamond] = 2;
    input(lines({"d", "2", "", "b"}));
    showInventory();
    const std::string shown = output();
    const std::size_t dropped =
        shown.find("(B)ack to map\r\nDrop what item? (Enter number)\r\nDropped\r\n" + clearedScreen);
    ASSERT_NE(dropped, std::string::npos);
    // A missing first screen fails here too, because npos is not less than any position found.
    EXPECT_LT(
        shown.find("Inventory weight : 10 out of 250     Points : 100\r\n\r\n1. 0 treasure(s)\r\n2. 2 diamond(s)\r\n"),
        dropped);
    EXPECT_NE(
        shown.find("Inventory weight : 5 out of 250     Points : 50\r\n\r\n1. 0 treasure(s)\r\n2. 1 diamond(s)\r\n",
                   dropped),
        std::string::npos);
    EXPECT_EQ(currentRoom().item, Diamond);
}

// Fixes the order of the questions: showmap, life, lead to gold, kill, teleportation. Several
// spells of one kind bring a single question, and the kill question needs a monster and exactly
// one kill spell.
TEST_F(InventoryTest, UseDialogueAsksInOrderAndOnlyWhatApplies)
{
    struct Case {
        std::int32_t showmap, life, lead, kill, teleport, monster;
        std::string_view asked;
    };
    const Case cases[] = {
        {1, 1, 1, 1, 1, 4,
         "Use a showmap spell? y/n : Use a life spell? y/n : Use a lead to gold spell? y/n : "
         "Use a killspell? y/n : Use a teleportation spell? y/n : "},
        {2, 3, 4, 1, 1, 0,
         "Use a showmap spell? y/n : Use a life spell? y/n : Use a lead to gold spell? y/n : "
         "Use a teleportation spell? y/n : "},
        // Two kill spells (an edited saved game) are not offered; two teleportation spells are.
        {0, 0, 0, 2, 2, 4, "Use a teleportation spell? y/n : "},
        {0, 0, 0, 2, 0, 4, "You have nothing to use\r\nPress enter to continue"},
        {0, 0, 0, 1, 0, 4, "Use a killspell? y/n : "},
    };
    // Each case sets all five counts and the monster, so nothing carries over. Answering n
    // throughout leaves the spells unspent and lets the dialogue reach its last question.
    for (const Case& c : cases) {
        game.inventory[ShowmapSpell] = c.showmap;
        game.inventory[LifeSpell] = c.life;
        game.inventory[LeadToGoldSpell] = c.lead;
        game.inventory[KillSpell] = c.kill;
        game.inventory[TeleportationSpell] = c.teleport;
        currentRoom().monster = c.monster;
        input(lines({"n", "n", "n", "n", "n"}));
        useSpells();
        EXPECT_EQ(output(), c.asked);
    }
}

// One pass through the dialogue can use several spells. The map costs its spell, while the
// teleportation spell is still held afterwards.
TEST_F(InventoryTest, SeveralSpellsInOnePassAndATeleportClosesTheScreen)
{
    game.inventory[ShowmapSpell] = 1;
    game.inventory[LifeSpell] = 1;
    game.inventory[TeleportationSpell] = 1;
    // The teleport draws x and then y, and puts the player in the centre of the room rather than
    // at a door.
    draws({3, 7});
    // u, the map and its pause, no life spell, the teleport and its pause; then no "b".
    input(lines({"u", "y", "", "n", "y", ""}));
    showInventory();
    const std::string shown = output();
    EXPECT_TRUE(shown.ends_with("Use a life spell? y/n : Use a teleportation spell? y/n : " + clearedScreen +
                                "Teleportation complete\r\nPress enter to continue" + clearedScreen));
    EXPECT_NE(shown.find("(U)se spell\r\n(B)ack to map\r\nUse a showmap spell? y/n : " + clearedScreen +
                         "                    |  \r\n"),
              std::string::npos);
    EXPECT_EQ(game.inventory[ShowmapSpell], 0);
    EXPECT_EQ(game.inventory[TeleportationSpell], 1);
    EXPECT_EQ(game.x, 3);
    EXPECT_EQ(game.y, 7);
    EXPECT_EQ(game.side, InCentre);
}

} // namespace
