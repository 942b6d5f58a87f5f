// Whole games played in-process through runGame, from the welcome to the end, compared byte for
// byte with screens written out here.
#include "core/Game.h"

#include "Support.h"
#include "support/Screens.h"

namespace {

// Uses the fixture as it stands, since runGame does its own set-up from the welcome onwards.
class ScriptedGameTest : public GameTest {};

// Room views are written with the box-drawing glyphs; the game writes them in code page 437.
std::string view(std::string_view text) { return cp437(screen(text)); }

// The title with the letter banner (the draw 0), its pause answered, then the credits.
const std::string title = clearedScreen + letterBannerLines + "\r\nPress enter to continue" + clearedScreen + credits;

// The welcome for Ann and the first menu, answered with a new game.
const std::string opening = title + crlf(R"(
Hello. Please enter your name : 
Welcome Ann to Ombrix. Enjoy the game.
Press enter to continue
)") + clearedScreen + crlf(R"(Ann do you wish to :
(L)oad game
(N)ew game
E(x)it

Enter your choice then press enter : )");
// The empty lines answer the pauses after the title and after the welcome; n picks a new game from
// the first menu.
const std::string openingInput = lines({"", "Ann", "", "n"});

// One turn: the cleared screen, the room, and the actions offered there up to the prompt.
std::string turn(const std::string& room, std::string_view actions)
{
    // Typed input is not echoed, so the text ends right after the prompt and the next screen
    // follows without a line break. The caller passes the fight, pick-up and direction lines with
    // their own line ends, because their number varies from room to room.
    return clearedScreen + room +
           crlf("\n\nAnn do you wish to :\n" + std::string(actions) +
                "Show (I)nventory\n(M)enu\n\nEnter your choice then press enter : ");
}

// A second name for the shared screen, bound by reference so that the text is not copied.
const std::string& startRoom = startRoomAtStart;

// Rooms in the order the long game below meets them; the life line shows the life of that turn.
const std::string room01 = view(R"(Life : 10
                |        |
                |        |
          ┌-----┘        └-----┐
          |                    |
          |                    |
          |                    └--
          |                     $
          |                     $
          |                     $
          |                     $
          |                    ┌--
          |         @          |
          |        /|\         |
          └-----┐   &    ┌-----┘
                |  / \   |
                |        |)");

// The player came from the west and so stands at the west door. This is the fight that the script
// wins in its second round.
const std::string room11Monster = view(R"(Life : 10
          ┌--------------------┐
          |                    |
          |                    |
        --┘                    └--
            @       **          $
           /|\     /DI\         $
            &       /\          $
           / \     /^^\         $
        --┐                    ┌--
          |                    |
          |                    |
          └--------------------┘)");

// Losing one round has cost one life point, 10 to 9. The mystery treasure was in the room all
// along, but it shows only once the monster is gone.
const std::string room11Mystery = view(R"(Life : 9
          ┌--------------------┐
          |                    |
          |                    |
        --┘                    └--
            @      ^^^^         $
           /|\     |??|         $
            &      |??|         $
           / \     ----         $
        --┐                    ┌--
          |                    |
          |                    |
          └--------------------┘)");

// The same room after the pick-up. The player has not moved, so only the treasure disappears.
const std::string room11 = view(R"(Life : 9
          ┌--------------------┐
          |                    |
          |                    |
        --┘                    └--
            @                   $
           /|\                  $
            &                   $
           / \                  $
        --┐                    ┌--
          |                    |
          |                    |
          └--------------------┘)");

// Nothing lies here and no monster waits, so the script walks straight on to the east.
const std::string room21 = view(R"(Life : 9
                |        |
                |        |
          ┌-----┘        └-----┐
          |                    |
          |                    |
        --┘                    └--
            @                   $
           /|\                  $
            &                   $
           / \                  $
        --┐                    ┌--
          |                    |
          |                    |
          └--------------------┘)");

// The lead block weighs 40 and scores nothing. It is carried from here to (6,2), where it is
// dropped again.
const std::string room31Lead = view(R"(Life : 9
          ┌--------------------┐
          |                    |
          |                    |
        --┘                    └--
            @      (==)         $
           /|\     (Pb)         $
            &      (Pb)         $
           / \     (==)         $
        --┐                    ┌--
          |                    |
          |                    |
          └-----┐        ┌-----┘
                |        |
                |        |)");

// Lead is taken without a message or pause, so this view follows directly after the prompt of the
// previous turn.
const std::string room31 = view(R"(Life : 9
          ┌--------------------┐
          |                    |
          |                    |
        --┘                    └--
            @                   $
           /|\                  $
            &                   $
           / \                  $
        --┐                    ┌--
          |                    |
          |                    |
          └-----┐        ┌-----┘
                |        |
                |        |)");

// The monster here is left alone: it adds the fight line but does not keep the player from leaving
// to the north.
const std::string room41 = view(R"(Life : 9
                |        |
                |        |
          ┌-----┘        └-----┐
          |                    |
          |                    |
        --┘                    |
            @       **         |
           /|\     /DI\        |
            &       /\         |
           / \     /^^\        |
        --┐                    |
          |                    |
          |                    |
          └-----┐        ┌-----┘
                |        |
                |        |)");

// Entered from the south, so the figure stands at the lower door while the food is drawn in the
// middle.
const std::string room42Food = view(R"(Life : 9
                |        |
                |        |
          ┌-----┘        └-----┐
          |                    |
          |                    |
          |                    |
          |        ┌--┐        |
          |        |FF|        |
          |        |FF|        |
          |        └--┘        |
          |                    |
          |         @          |
          |        /|\         |
          └-----┐   &    ┌-----┘
                |  / \   |
                |        |)");

// The food has raised life from 9 to 11, and the life line shows the new value from this turn on.
const std::string room42 = view(R"(Life : 11
                |        |
                |        |
          ┌-----┘        └-----┐
          |                    |
          |                    |
          |                    |
          |                    |
          |                    |
          |                    |
          |                    |
          |                    |
          |         @          |
          |        /|\         |
          └-----┐   &    ┌-----┘
                |  / \   |
                |        |)");

// The last step north of this stretch; from here the script turns east.
const std::string room43 = view(R"(Life : 11
          ┌--------------------┐
          |                    |
          |                    |
        --┘                    └--
                                $
                                $
                                $
                                $
        --┐                    ┌--
          |         @          |
          |        /|\         |
          └-----┐   &    ┌-----┘
                |  / \   |
                |        |)");

// All four doors are open, which makes this the one turn in the game below that offers every
// direction.
const std::string room53 = view(R"(Life : 11
                |        |
                |        |
          ┌-----┘        └-----┐
          |                    |
          |                    |
        --┘                    └--
            @                   $
           /|\                  $
            &                   $
           / \                  $
        --┐                    ┌--
          |                    |
          |                    |
          └-----┐        ┌-----┘
                |        |
                |        |)");

// Coming south puts the player at the north door, so the figure is drawn at the top. The monster
// is passed by without a fight.
const std::string room52 = view(R"(Life : 11
                |        |
                |   @    |
          ┌-----┘  /|\   └-----┐
          |         &          |
          |        / \         |
          |                    |
          |         **         |
          |        /DI\        |
          |         /\         |
          |        /^^\        |
          |                    |
          |                    |
          |                    |
          └-----┐        ┌-----┘
                |        |
                |        |)");

// Again entered from the north. There is no way on to the south, so the route leaves to the east.
const std::string room51 = view(R"(Life : 11
                |        |
                |   @    |
          ┌-----┘  /|\   └-----┐
          |         &          |
          |        / \         |
          |                    └--
          |                     $
          |                     $
          |                     $
          |                     $
          |                    ┌--
          |                    |
          |                    |
          └--------------------┘)");

// Entered from the west; the only new way from here leads north to the spell.
const std::string room61 = view(R"(Life : 11
                |        |
                |        |
          ┌-----┘        └-----┐
          |                    |
          |                    |
        --┘                    |
            @                  |
           /|\                 |
            &                  |
           / \                 |
        --┐                    |
          |                    |
          |                    |
          └-----┐        ┌-----┘
                |        |
                |        |)");

// The teleportation spell lies here. Taking it empties the room, which the drop of the lead block
// depends on.
const std::string room62Spell = view(R"(Life : 11
          ┌--------------------┐
          |                    |
          |                    |
          |                    └--
          |        1234         $
          |        5Te6         $
          |        7eT8         $
          |        9012         $
          |                    ┌--
          |         @          |
          |        /|\         |
          └-----┐   &    ┌-----┘
                |  / \   |
                |        |)");

// With the spell taken the room is free, so the lead block can be laid here without the question
// about an occupied room.
const std::string room62 = view(R"(Life : 11
          ┌--------------------┐
          |                    |
          |                    |
          |                    └--
          |                     $
          |                     $
          |                     $
          |                     $
          |                    ┌--
          |         @          |
          |        /|\         |
          └-----┐   &    ┌-----┘
                |  / \   |
                |        |)");

// Reached by teleport and not through a door. The player is in the centre, and this view has the
// emerald but no player figure.
const std::string room20 = view(R"(Life : 11
          ┌--------------------┐
          |                    |
          |                    |
        --┘                    └--
                   ┌--┐         $
                   |EE|         $
                   |EE|         $
                   └--┘         $
        --┐                    ┌--
          |                    |
          |                    |
          └--------------------┘)");

// Builds the two inventory screens of the long game. Only the totals and the number of lead blocks
// differ between them; the fixed text already assumes one teleportation spell and one showmap
// spell, so it fits no other moment.
std::string inventoryScreen(std::string_view totals, std::string_view lead)
{
    return clearedScreen + crlf("Number of keys : 0     Inventory weight : " + std::string(totals) + R"(

1. 0 treasure(s)
2. 0 diamond(s)
3. 0 gold bar(s)
4. 0 platinum block(s)
5. 0 emerald(s)
6. )" + std::string(lead) + R"( lead block(s)
7. 0 sapphire(s)
8. 0 gold sack(s)
9. 0 ruby(s)
14. 1 teleportation spell(s)
15. 0 kill spell(s)
16. 0 lead to gold spell(s)
17. 0 life spell(s)
18. 1 showmap spell(s)

(D)rop item
(U)se spell
(B)ack to map
)");
}

// From the welcome to the farewell: a won fight, a mystery treasure, a lead block and food picked
// up, a teleportation spell taken, the lead dropped, the map shown and a teleport to (2,0).
TEST_F(ScriptedGameTest, APlayedGameFromWelcomeToFarewell)
{
    // The numbers form one queue in the order the game asks for them, so an added or dropped draw
    // shifts all later ones. In the fight a strength is 7 plus the draw, and the monster draws
    // before the player: 5 and 2 give 12 against 9, then 1 and 7 give 8 against 14. These are item
    // kinds and not menu numbers, so 18 is the mystery treasure and 17 the showmap spell, which
    // the inventory lists as 18. Rooms are drawn as x, then y.
    draws({4, 0, 0,                          // the life spell's room, the welcome's banner
           5, 5, 2, 1, 7,                    // the fight: power 12, then 12 against 9, then 8 against 14
           18, 17,                           // the mystery treasure: not itself again, a showmap spell
           0, 0, 5, 5, 8, 9, 2, 0,           // the teleport: start, teleporter and exit rooms refused
           0});                              // the farewell's banner
    // Every empty string answers a pause. The lead block and the spell are taken without one, so
    // their p is followed directly by the next command. The teleport closes the inventory by
    // itself, which is why m comes next and not b.
    input(openingInput +                     // the name Ann, a new game
          lines({"n", "e"}) +                // (0,0) north, (0,1) east
          lines({"f", "y", "y", ""}) +       // (1,1): fight, lose a round, fight on, win
          lines({"p", "", "e"}) +            // (1,1): the mystery treasure, then east
          lines({"e", "p", "e", "n"}) +      // (2,1), (3,1) the lead block, on to (4,1)
          lines({"p", "", "n"}) +            // (4,2): food, then north
          lines({"e", "s", "s", "e", "n"}) + // (4,3) to (6,2)
          lines({"p", "i"}) +                // (6,2): the spell, the inventory
          lines({"d", "6", ""}) +            // drop the lead block here
          lines({"u", "y", "", "y", ""}) +   // the map, then the teleport
          lines({"m", "x", "", ""}));        // (2,0): menu, exit, the farewell's two pauses
    EXPECT_EQ(runGame(), 0);

    // clang-format off
    const std::string expected =
        opening +
        turn(startRoom, "(F)ight the monster\nGo (N)orth,(E)ast,\n") +
        turn(room01, "Go (N)orth,(E)ast,(S)outh,\n") +
        turn(room11Monster, "(F)ight the monster\nGo (E)ast,(W)est,\n") +
        clearedScreen +
        crlf("The moster has maximum power 12. You have maximum power 15.\n"
             "Really fight it? y/n : You strike with 9 force. The moster strikes with 12 force.\n"
             "The monster won, fight again? y/n : You strike with 14 force. The moster strikes with 8 force.\n"
             "You won, the monster is dead!\n") +
        "Press enter to continue" +
        turn(room11Mystery, "(P)ick up the mystery treasure\nGo (E)ast,(W)est,\n") +
        clearedScreen + crlf("The treasure is a showmap spell\nPicked Up\n") + "Press enter to continue" +
        turn(room11, "Go (E)ast,(W)est,\n") +
        turn(room21, "Go (N)orth,(E)ast,(W)est,\n") +
        turn(room31Lead, "(P)ick up the lead block\nGo (E)ast,(S)outh,(W)est,\n") +
        turn(room31, "Go (E)ast,(S)outh,(W)est,\n") +
        turn(room41, "(F)ight the monster\nGo (N)orth,(S)outh,(W)est,\n") +
        turn(room42Food, "(P)ick up the food\nGo (N)orth,(S)outh,\n") +
        crlf("Youve found food! You now have 11 life points\n") + "Press enter to continue" +
        turn(room42, "Go (N)orth,(S)outh,\n") +
        turn(room43, "Go (E)ast,(S)outh,(W)est,\n") +
        turn(room53, "Go (N)orth,(E)ast,(S)outh,(W)est,\n") +
        turn(room52, "(F)ight the monster\nGo (N)orth,(S)outh,\n") +
        turn(room51, "Go (N)orth,(E)ast,\n") +
        turn(room61, "Go (N)orth,(S)outh,(W)est,\n") +
        turn(room62Spell, "(P)ick up the teleportation spell\nGo (E)ast,(S)outh,\n") +
        turn(room62, "Go (E)ast,(S)outh,\n") +
        inventoryScreen("46 out of 250     Points : 250", "1") +
        crlf("Drop what item? (Enter number)\nDropped\n") + clearedScreen +
        inventoryScreen("6 out of 250     Points : 250", "0") +
        "Use a showmap spell? y/n : " + mapScreen +
        "Use a teleportation spell? y/n : " + clearedScreen +
        "Teleportation complete\r\nPress enter to continue" + clearedScreen +
        turn(room20, "(P)ick up the emerald\nGo (E)ast,(W)est,\n") +
        clearedScreen + crlf(R"(Ann do you wish to :
(S)ave game
(B)ack to game
(L)oad game
(N)ew game
E(x)it

Enter your choice then press enter : )") +
        title + "Goodbye Ann. I hope you enjoyed playing this.\r\n\r\nPress enter to continue";
    // clang-format on
    const std::string played = output();
    // Does not stop the test on a mismatch, so the search for the difference and the checks of the
    // final state still run.
    EXPECT_EQ(played, expected);
    if (played != expected) {
        std::size_t at = 0;
        // Ends at the first differing byte or at the end of the shorter text, so a game that stops
        // early is reported at the point where its output breaks off.
        while (at < played.size() && at < expected.size() && played[at] == expected[at])
            ++at;
        // Shows up to 300 bytes of the expected text. For a difference at byte 1200 these are
        // bytes 900 to 1199. The comparison with 300 keeps the unsigned subtraction from wrapping
        // when the difference comes earlier.
        ADD_FAILURE() << "first difference at byte " << at << ", after:\n"
                      << expected.substr(at > 300 ? at - 300 : 0, 300);
    }

    // A leftover number would mean that the game asked for fewer draws than planned, even if the
    // screens happened to agree.
    EXPECT_EQ(scriptedDrawsLeft(), 0U);
    EXPECT_EQ(game.runState, ExitChosen);
    EXPECT_EQ(game.x, 2);
    EXPECT_EQ(game.y, 0);
    // The block lies where it was dropped, and the teleport did not take it along.
    EXPECT_EQ(game.maze[6][2].item, LeadBlock);
    EXPECT_EQ(game.maze[1][1].monster, 0);
    // Using the map has spent its spell, while the teleport has left its own in the inventory.
    EXPECT_EQ(game.inventory[ShowmapSpell], 0);
    EXPECT_EQ(game.inventory[TeleportationSpell], 1);
}

// Each lost round costs one life point, so the 10 points of a new game last for exactly ten
// rounds. The input and the expected text are built up side by side, round by round.
TEST_F(ScriptedGameTest, DeathInAFightEndsTheProgramAtOnce)
{
    // Power 14; nine lost rounds fought on, the tenth takes the last life point.
    std::vector<std::int32_t> script{4, 0, 0, 7};
    std::string typed = openingInput + lines({"f", "y"});
    // The last of the opening draws is 7, which makes the monster's maximum 7 + 7 = 14.
    std::string fight = clearedScreen + crlf("The moster has maximum power 14. You have maximum power 15.\n") +
                        "Really fight it? y/n : ";
    for (int round = 1; round <= 10; ++round) {
        // The monster draws 7 and strikes with 14; the player draws 0 and strikes with 7, so the
        // player loses every round.
        script.insert(script.end(), {7, 0});
        fight += "You strike with 7 force. The moster strikes with 14 force.\r\n";
        // The tenth loss is fatal, so there is no question after it and no answer may be queued
        // for one.
        if (round < 10) {
            fight += "The monster won, fight again? y/n : ";
            // Odd rounds send an empty line and even rounds a y, which shows that plain enter also
            // means fighting on.
            typed += lines({round % 2 == 0 ? "y" : ""});
        }
    }
    draws(script);
    input(typed);
    EXPECT_EQ(runGame(), 0);
    // The death message is the last output: no pause, no title and no farewell follow, unlike a
    // game left through the menu.
    EXPECT_EQ(output(), opening + turn(startRoom, "(F)ight the monster\nGo (N)orth,(E)ast,\n") + fight +
                            "Ooops! Your dead! Try harder next time.\r\n");
    EXPECT_EQ(game.life, 0);
    // Death and leaving through the menu both make runGame return 0, so only the run state tells
    // the two endings apart.
    EXPECT_EQ(game.runState, GameOver);
    EXPECT_EQ(scriptedDrawsLeft(), 0U);
}

} // namespace
