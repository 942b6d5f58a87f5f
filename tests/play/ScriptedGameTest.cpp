// Whole games played in-process through runGame, from the welcome to the end, compared byte for
// byte with screens written out here.
#include "core/Game.h"

#include "Support.h"

namespace {

class ScriptedGameTest : public GameTest {};

// Room views are written with the box-drawing glyphs; the game writes them in code page 437.
std::string view(std::string_view text)
{
    std::string out = screen(text);
    const std::pair<std::string_view, char> corners[] = {
        {"\u250C", '\xDA'}, {"\u2510", '\xBF'}, {"\u2514", '\xC0'}, {"\u2518", '\xD9'}};
    for (const auto& [glyph, byte] : corners)
        for (std::size_t at = out.find(glyph); at != std::string::npos; at = out.find(glyph))
            out.replace(at, glyph.size(), 1, byte);
    return out;
}

const std::string letterBanner = screen(R"(    OOOOOO                        bb                                    $
  OOOOOOOOOO                      bb                                    $
 OOO      OOO                     bb                                    $
OOO        OOO                    bb                     ii             $
OO          OO                    bb                     ii             $
OO          OO                    bb                                    $
OO          OO                    bb                                    $
OO          OO                    bb                                    $
OO          OO  mm  mmmm   mmmm   bb  bbbb     rr  rrrr  ii  xx      xx $
OO          OO  mm mmmmmm mmmmmm  bb bbbbbb    rr rrrrr  ii  xx      xx $
OO          OO  mmmm   mmmm   mm  bbbb    bb   rrrr      ii   xx    xx  $
OO          OO  mmm    mm     mm  bbb      bb  rrr       ii   xx    xx  $
OO          OO  mm     mm     mm  bb       bb  rr        ii    xx  xx   $
OO          OO  mm     mm     mm  bb       bb  rr        ii     xxxx    $
OO          OO  mm     mm     mm  bb       bb  rr        ii     xxxx    $
OO          OO  mm     mm     mm  bb       bb  rr        ii    xx  xx   $
OOO        OOO  mm     mm     mm  bbb      bb  rr        ii   xx    xx  $
 OOO      OOO   mm     mm     mm  bbbb    bb   rr        ii   xx    xx  $
  OOOOOOOOOO    mm     mm     mm  bb bbbbbb    rr        ii  xx      xx $
    OOOOOO      mm     mm     mm  bb  bbbb     rr        ii  xx      xx $
)");

// The title with the letter banner (the draw 0), its pause answered, then the credits.
const std::string title = clearedScreen + letterBanner + "\r\nPress enter to continue" + clearedScreen + crlf(R"(Ombrix, a text adventure by the Ombrix developers.

Ombrix is free: you may copy it and share it with anyone.
It comes with no warranty of any kind.

If you find an error in the game, please send a report of it.
Contact: the Ombrix project's issue tracker.
)");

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
const std::string openingInput = lines({"", "Ann", "", "n"});

// One turn: the cleared screen, the room, and the actions offered there up to the prompt.
std::string turn(const std::string& room, std::string_view actions)
{
    return clearedScreen + room + crlf("\n\nAnn do you wish to :\n" + std::string(actions) +
                                       "Show (I)nventory\n(M)enu\n\nEnter your choice then press enter : ");
}

const std::string startRoom = view(R"(Life : 10
                |        |
                |        |
          ┌-----┘        └-----┐
          |                    |
          |                    |
          |                    └--
          |         **          $
          |        /DI\         $
          |         /\          $
          |        /^^\         $
          |                    ┌--
          |                    |
          |                    |
          └--------------------┘)");

TEST_F(ScriptedGameTest, DeathInAFightEndsTheProgramAtOnce)
{
    // Power 14; nine lost rounds fought on, the tenth takes the last life point.
    std::vector<std::int32_t> script{4, 0, 0, 7};
    std::string typed = openingInput + lines({"f", "y"});
    std::string fight = clearedScreen + crlf("The moster has maximum power 14. You have maximum power 15.\n") +
                        "Really fight it? y/n : ";
    for (int round = 1; round <= 10; ++round) {
        script.insert(script.end(), {7, 0});
        fight += "You strike with 7 force. The moster strikes with 14 force.\r\n";
        if (round < 10) {
            fight += "The monster won, fight again? y/n : ";
            typed += lines({round % 2 == 0 ? "y" : ""});
        }
    }
    draws(script);
    input(typed);
    EXPECT_EQ(runGame(), 0);
    EXPECT_EQ(output(), opening + turn(startRoom, "(F)ight the monster\nGo (N)orth,(E)ast,\n") + fight +
                            "Ooops! Your dead! Try harder next time.\r\n");
    EXPECT_EQ(game.life, 0);
    EXPECT_EQ(game.runState, GameOver);
    EXPECT_EQ(scriptedDrawsLeft(), 0U);
}

} // namespace
