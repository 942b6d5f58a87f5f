// How a screen is measured and fitted to a terminal's rows.
#include "core/Terminal.h"

#include "Support.h"

namespace {

// Each case is measured at 80 columns. The text after the last line break counts as a row even
// when empty, so "a\r\nb\r\n" takes 3. Width goes by glyph, not byte: the three-byte glyph plus 79
// dashes is 82 bytes but fills one row, not two.
TEST(TerminalTest, RowsTakenCountWrappedLinesAndTheCursorsLine)
{
    const struct {
        const char* name;
        std::string screen;
        std::int32_t rows;
    } cases[] = {
        {"nothing: the cursor's line", "", 1},
        {"a prompt", "Enter : ", 1},
        {"two lines and the cursor's", "a\r\nb\r\n", 3},
        {"a line of exactly 80", std::string(80, 'x') + "\r\n", 2},
        {"a line of 81 wraps", std::string(81, 'x') + "\r\n", 3},
        {"a glyph is one column", "\xE2\x94\x8C" + std::string(79, '-') + "\r\n", 2},
        {"empty lines count", "\r\n\r\n\r\n", 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rowsTaken(c.screen, 80), c.rows) << c.name;
}

TEST(TerminalTest, FittingLeavesOutEmptyLinesFromTheTopUntilItFits)
{
    // Seven rows at 80 columns: four with text and three empty between them. Each row short of
    // seven costs one empty line, topmost first, so 4 rows leaves none.
    const std::string screen = crlf("top\n\nname\n\nlist\n\nprompt : ");
    const struct {
        std::int32_t rows;
        std::string fitted;
    } cases[] = {
        {7, screen},
        {9, screen},
        {6, crlf("top\nname\n\nlist\n\nprompt : ")},
        {5, crlf("top\nname\nlist\n\nprompt : ")},
        {4, crlf("top\nname\nlist\nprompt : ")},
        {2, crlf("top\nname\nlist\nprompt : ")}, // no more to leave out: nothing is cut
    };
    for (const auto& c : cases)
        EXPECT_EQ(fitToRows(screen, c.rows, 80), c.fitted) << c.rows << " rows";
}

TEST(TerminalTest, TheCursorsEmptyLineIsNeverLeftOut)
{
    // Four rows to start with; dropping the inner empty line leaves three, still over the limit of
    // 2, yet the trailing break stays because the cursor sits after it.
    EXPECT_EQ(fitToRows(crlf("a\n\nb\n"), 2, 80), crlf("a\nb\n"));
    EXPECT_EQ(fitToRows(crlf("a\nb\n"), 1, 80), crlf("a\nb\n"));
}

} // namespace
