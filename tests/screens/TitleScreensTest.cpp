/*
 * Checks the three title banners, the title that shows one of them above the credits, and the
 * welcome and farewell screens that open with that title. A test scripts the random draws and the
 * typed lines, calls a screen and compares its output with text put together from pieces. The
 * letter banner is held against literal text and the other two against the letter banner, so
 * titleWith can run the banners themselves to build expected titles. Such a title is built before
 * the test sets its own draws and input, because building it runs a banner on a script of its own.
 */
#include "screens/TitleScreens.h"

#include <string>
#include <string_view>
#include <vector>

#include "Support.h"
#include "support/Screens.h"

namespace {

using TitleScreensTest = GameTest;

using Show = void (*)();

const std::string bannerPause = "\r\nPress enter to continue" + clearedScreen;

// What a banner writes, answered with one empty line.
std::string bannerOutput(Show banner)
{
    useScript(lines({""}));
    banner();
    return takeOutput();
}

// A banner's own lines, after checking that its pause follows them.
std::vector<std::string> bannerLines(Show banner)
{
    std::string out = bannerOutput(banner);
    if (!out.ends_with(bannerPause)) {
        ADD_FAILURE() << "no pause after the banner";
        // An empty list makes the size check in the calling test stop it before a row is indexed.
        return {};
    }
    // Left in place, the pause's leading line end would be split off below as one more, empty,
    // line.
    out.resize(out.size() - bannerPause.size());
    std::vector<std::string> found;
    std::size_t at = 0;
    // `at` is where the current line starts and `end` is its line end: "ab\r\ncd\r\n" gives "ab"
    // with end 2, then "cd" from at 4 with end 6. Text after the last line end would be dropped.
    for (std::size_t end = out.find("\r\n"); end != std::string::npos; end = out.find("\r\n", at)) {
        found.push_back(out.substr(at, end - at));
        at = end + 2;
    }
    return found;
}

std::string titleWith(Show banner) { return clearedScreen + bannerOutput(banner) + credits; }

TEST_F(TitleScreensTest, LetterBannerDrawsEachLetterWithItselfThenPauses)
{
    input(lines({"anything typed"}));
    showLetterBanner();
    EXPECT_EQ(output(), letterBannerLines + bannerPause);
    EXPECT_THROW(readLine(), InputEnded); // the pause took its one line
}

TEST_F(TitleScreensTest, AlphabetAndStencilBannersShareTheLetterShapes)
{
    const std::vector<std::string> letters = bannerLines(showLetterBanner);
    const std::vector<std::string> alphabet = bannerLines(showAlphabetBanner);
    const std::vector<std::string> stencil = bannerLines(showStencilBanner);
    ASSERT_EQ(letters.size(), 20u);
    ASSERT_EQ(alphabet.size(), 20u);
    // Two more than the others: a full row of # above and another below.
    ASSERT_EQ(stencil.size(), 22u);
    EXPECT_EQ(stencil.front(), std::string(73, '#'));
    EXPECT_EQ(stencil.back(), std::string(73, '#'));

    // Runs on from row to row and is not reset: the first row's six O strokes become ABCDEF and
    // its two b strokes GH.
    char next = 'A';
    int strokes = 0;
    for (std::size_t row = 0; row < 20; ++row) {
        ASSERT_EQ(letters[row].size(), 72u);
        ASSERT_EQ(alphabet[row].size(), 72u);
        // Only one column wider than the letters, for the # added on the left. The # at the right
        // end stands for the letters' own last column, which is blank.
        ASSERT_EQ(stencil[row + 1].size(), 73u);
        EXPECT_EQ(stencil[row + 1].front(), '#');
        EXPECT_EQ(stencil[row + 1].back(), '#');
        for (std::size_t col = 0; col < 72; ++col) {
            const bool stroke = letters[row][col] != ' ';
            EXPECT_EQ(alphabet[row][col], stroke ? next : ' ') << "row " << row << " column " << col;
            EXPECT_EQ(stencil[row + 1][col + 1], stroke ? ' ' : '#') << "row " << row << " column " << col;
            if (stroke) {
                next = next == 'Z' ? 'A' : static_cast<char>(next + 1);
                ++strokes;
            }
        }
    }
    EXPECT_GT(strokes, 26); // so the alphabet has started again
}

TEST_F(TitleScreensTest, EachDrawShowsItsBannerThenTheCredits)
{
    struct Case {
        std::int32_t draw;
        Show banner;
    };
    for (const Case c : {Case{0, showLetterBanner}, Case{1, showAlphabetBanner}, Case{2, showStencilBanner}}) {
        const std::string expected = titleWith(c.banner);
        draws({c.draw});
        input(lines({""}));
        showTitle();
        EXPECT_EQ(output(), expected) << "draw " << c.draw;
    }
}

TEST_F(TitleScreensTest, WelcomeKeepsTheNameExactlyAsTyped)
{
    // Outer and doubled spaces would show any trimming or joining of words; the empty name would
    // show a repeated question or a default.
    for (const std::string name : {"  Ada  Lovelace ", ""}) {
        const std::string expected = titleWith(showLetterBanner) + "\r\nHello. Please enter your name : \r\nWelcome " +
                                     name + " to Ombrix. Enjoy the game.\r\nPress enter to continue\r\n";
        draws({0});
        // In order: the banner's pause, the name, the closing pause. "next" has to be left over,
        // which proves that the screen read no more than three lines.
        input(lines({"", name, "", "next"}));
        showWelcome();
        EXPECT_EQ(output(), expected) << "name '" << name << "'";
        EXPECT_EQ(game.playerName, name);
        EXPECT_EQ(readLine(), "next");
    }
}

TEST_F(TitleScreensTest, FarewellNamesThePlayerAsTyped)
{
    for (const std::string name : {"  Ada  Lovelace ", ""}) {
        // Ends right at the prompt, whereas the welcome writes a line end after its own.
        const std::string expected = titleWith(showLetterBanner) + "Goodbye " + name +
                                     ". I hope you enjoyed playing this.\r\n\r\nPress enter to continue";
        game.playerName = name;
        draws({0});
        input(lines({"", "", "next"}));
        showFarewell();
        EXPECT_EQ(output(), expected) << "name '" << name << "'";
        EXPECT_EQ(readLine(), "next");
    }
}

TEST_F(TitleScreensTest, WelcomeAndFarewellDrawTheirBannersAnew)
{
    const std::string stencilTitle = titleWith(showStencilBanner);
    const std::string alphabetTitle = titleWith(showAlphabetBanner);
    // Draw 2 is for the welcome and 1 for the farewell; a farewell that reused the first banner
    // would fail on its title and leave a draw over.
    draws({2, 1});
    // Three lines answer the welcome and two the farewell.
    input(lines({"", "Ada", "", "", ""}));
    showWelcome();
    EXPECT_TRUE(output().starts_with(stencilTitle));
    showFarewell();
    EXPECT_TRUE(output().starts_with(alphabetTitle));
    EXPECT_EQ(scriptedDrawsLeft(), 0u);
}

} // namespace
