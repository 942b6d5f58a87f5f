// A short whole session in-process, compared byte for byte: the welcome, the first menu,
// three turns, the menu during play and the farewell.
#include "core/Game.h"

#include "Support.h"
#include "screens/Banners.h"
#include "support/Screens.h"

namespace {

class SessionTest : public GameTest {};

// Takes a banner of whatever type, as long as it is a range of character ranges. The cleared
// screen at the end is what Enter at the pause brings, so the credits can follow directly.
template <typename Banner>
std::string bannerScreen(const Banner& banner)
{
    std::string out;
    for (const auto& line : banner)
        out += std::string(line.begin(), line.end()) + "\r\n";
    return out + "\r\nPress enter to continue" + clearedScreen;
}

TEST_F(SessionTest, WelcomeMenuThreeTurnsMenuAndFarewell)
{
    // The life spell's room, the letter banner at the welcome, the stencil at the farewell.
    draws({2, 5, 0, 2});
    // One line for each prompt: Enter at the title, the name, Enter after the welcome, n for a new
    // game, e and w for the two moves, m for the menu, x to leave, and an Enter for each of the
    // farewell's two pauses. A line more or fewer would shift every answer after it.
    input(lines({"", "Ann", "", "n", "e", "w", "m", "x", "", ""}));
    EXPECT_EQ(runGame(), 0);

    const std::string welcome = clearedScreen + bannerScreen(letterBanner) + credits +
                                crlf("\nHello. Please enter your name : \nWelcome Ann to Ombrix. Enjoy the game.\n"
                                     "Press enter to continue\n");
    const std::string firstMenu =
        clearedScreen + crlf("Ann do you wish to :\n(L)oad game\n(N)ew game\nE(x)it\n\n") + actionPrompt;
    const std::string monsterActions =
        crlf("\n\nAnn do you wish to :\n(F)ight the monster\nGo (N)orth,(E)ast,\nShow (I)nventory\n(M)enu\n\n") +
        actionPrompt;
    const std::string startRoom = clearedScreen + startRoomAtStart + monsterActions;
    // Unlike the start room's text, this one already holds its turn to the end, so no actions are
    // added to it.
    const std::string eastOfStart = clearedScreen + eastOfStartTurn;
    const std::string startRoomFromTheEast = clearedScreen + monsterRoomFromTheEast + monsterActions;
    const std::string playMenu =
        clearedScreen + crlf("Ann do you wish to :\n(S)ave game\n(B)ack to game\n(L)oad game\n(N)ew game\nE(x)it\n\n") +
        actionPrompt;
    const std::string farewell = clearedScreen + bannerScreen(stencilBanner) + credits +
                                 crlf("Goodbye Ann. I hope you enjoyed playing this.\n\n") + "Press enter to continue";

    EXPECT_EQ(output(), welcome + firstMenu + startRoom + eastOfStart + startRoomFromTheEast + playMenu + farewell);
    EXPECT_EQ(scriptedDrawsLeft(), 0U);
    EXPECT_EQ(game.runState, ExitChosen);
    EXPECT_EQ(game.gameStarted, 1);
}

TEST_F(SessionTest, ExitInTheFirstMenuLeadsStraightToTheFarewell)
{
    // The last draw picks the farewell's banner: 1 brings the alphabet here, where 2 brought the
    // stencil above.
    draws({2, 5, 1, 1});
    input(lines({"", "", "", "x", "", ""}));
    EXPECT_EQ(runGame(), 0);
    const std::string out = output();
    const std::string menuThenFarewell =
        crlf("E(x)it\n\n") + actionPrompt + clearedScreen + bannerScreen(alphabetBanner) + credits +
        crlf("Goodbye . I hope you enjoyed playing this.\n\n") + "Press enter to continue";
    // Only the tail is compared, from the first menu's last choice on. The empty name leaves
    // nothing between "Goodbye " and the full stop.
    EXPECT_TRUE(out.ends_with(menuThenFarewell));
    EXPECT_EQ(out.find("Life : "), std::string::npos) << "no room is drawn";
}

} // namespace
