// How a screen is wrapped to a terminal's columns, measured and fitted to its rows.
#include "core/TerminalFront.h"

#include <clocale>
#include <cwchar>
#include <vector>

#include "Support.h"
#include "core/CharacterWidths.h"

namespace {

std::string repeated(std::string_view text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

TEST(TerminalFrontTest, RowsTakenCountWrappedLinesAndTheCursorsLine)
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
        {"words broken take the rows they are shown on", std::string(50, 'x') + " " + std::string(50, 'y'), 2},
        {"a wide character takes two columns", repeated("\xE4\xB8\xAD", 41) + "\r\n", 3}, // 中
    };
    for (const auto& c : cases)
        EXPECT_EQ(rowsTaken(c.screen, 80), c.rows) << c.name;
}

TEST(TerminalFrontTest, FittingLeavesOutEmptyLinesFromTheTopUntilItFits)
{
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

TEST(TerminalFrontTest, TheCursorsEmptyLineIsNeverLeftOut)
{
    EXPECT_EQ(fitToRows(crlf("a\n\nb\n"), 2, 80), crlf("a\nb\n"));
    EXPECT_EQ(fitToRows(crlf("a\nb\n"), 1, 80), crlf("a\nb\n"));
}

} // namespace

namespace {

// Text as a terminal of this width shows it, from the start of a row.
std::string wrapped(std::string_view text, std::int32_t columns)
{
    ShownPlace place;
    std::string shown;
    wrapText(text, columns, place, shown);
    return shown;
}

TEST(TerminalFrontTest, LinesBreakAtTheLastBlankThatFits)
{
    const struct {
        const char* name;
        std::string text;
        std::string shown; // at 10 columns
    } cases[] = {
        {"a line that fits", crlf("one two\n"), crlf("one two\n")},
        {"an exact fit", crlf("one two si\n"), crlf("one two si\n")},
        {"one over: the last word goes down", crlf("one two six\n"), crlf("one two\nsix\n")},
        {"the blanks at a break are left out", crlf("one two    six\n"), crlf("one two\nsix\n")},
        {"a trailing blank past the edge is left out", "Name 1 2 : ", "Name 1 2 :"},
        {"a trailing blank that fits stays", "Name is : ", "Name is : "},
        {"a long line takes as many rows as it needs", "aa bb cc dd ee ff gg hh ii",
         crlf("aa bb cc\ndd ee ff\ngg hh ii")},
        {"a word longer than a row breaks where it must", "Go abcdefghijklmnop!", crlf("Go abcdefg\nhijklmnop!")},
        {"and one at the start of a row too", "abcdefghijklmnopqrstuvwxyz", crlf("abcdefghij\nklmnopqrst\nuvwxyz")},
        {"an indent shrinks to let its word fit", "      abcdefghi", " abcdefghi"},
        {"an indent stays for a word that fits", "   abcdefg", "   abcdefg"},
        {"wide characters take two columns", "ab \xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE4\xB8\xAD", // 中文字中
         crlf("ab\n\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE4\xB8\xAD")},
        {"a wide character never straddles the edge", "abcdefghi\xE4\xB8\xAD", crlf("abcdefghi\n\xE4\xB8\xAD")},
        {"an emoji is wide", "abcdefgh \xF0\x9F\x98\x80", crlf("abcdefgh\n\xF0\x9F\x98\x80")}, // 😀
        {"combining marks take no column",
         "ab cafe\xCC\x81"
         "e\xCC\x81"
         "e\xCC\x81",
         "ab cafe\xCC\x81"
         "e\xCC\x81"
         "e\xCC\x81"}, // café́́
        {"a combining mark stays with its letter", "abcdefghije\xCC\x81", crlf("abcdefghij\ne\xCC\x81")},
        {"a byte that is no UTF-8 takes one column", "abcdefgh \xFF\xFE", crlf("abcdefgh\n\xFF\xFE")},
        {"line ends start a new row", crlf("one two\nsix six six\n"), crlf("one two\nsix six\nsix\n")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wrapped(c.text, 10), c.shown) << c.name;
}

TEST(TerminalFrontTest, PicturesAreCutAtTheRightEdgeNotBroken)
{
    const std::string picture = std::string(1, pictureStart) +
                                crlf("Life : 10\n  \xE2\x94\x8C----\xE2\x94\x90\n  |  ** |  |\n") + pictureEnd +
                                crlf("Ann do you wish to :\n"); // ┌----┐
    EXPECT_EQ(wrapped(picture, 7), crlf("Life : \n  \xE2\x94\x8C----\n  |  **\nAnn do\nyou\nwish to\n:\n"));
    EXPECT_EQ(wrapped(picture, 40),
              crlf("Life : 10\n  \xE2\x94\x8C----\xE2\x94\x90\n  |  ** |  |\nAnn do you wish to :\n"));
}

TEST(TerminalFrontTest, WrappingGoesOnWhereTheCursorStands)
{
    ShownPlace place;
    std::string shown;
    wrapText("Enter : ", 10, place, shown);
    EXPECT_EQ(place.column, 8);
    EXPECT_EQ(place.rows, 1);
    wrapText("abc de", 10, place, shown);
    EXPECT_EQ(shown, crlf("Enter : \nabc de"));
    EXPECT_EQ(place.column, 6);
    EXPECT_EQ(place.rows, 2);
    wrapText("\r\n\xE4\xB8\xAD", 10, place, shown);
    EXPECT_EQ(place.column, 2);
    EXPECT_EQ(place.rows, 3);
}

// A line that fits is measured sixteen, then eight bytes at a time, then byte by byte: a blank
// anywhere in it, its last bytes included, is a column, and what comes next starts after it.
TEST(TerminalFrontTest, EveryBlankOfALineThatFitsCountsWhereverItStands)
{
    for (std::size_t letters = 0; letters <= 36; ++letters) {
        const std::string prompt = std::string(letters, 'x') + " : ";
        const auto columns = static_cast<std::int32_t>(prompt.size() + 2);
        ShownPlace place;
        std::string shown;
        wrapText(prompt, columns, place, shown);
        EXPECT_EQ(place.column, static_cast<std::int32_t>(prompt.size())) << prompt;
        wrapText("abc", columns, place, shown); // one column too many: it goes to the next row
        EXPECT_EQ(shown, crlf(prompt + "\nabc")) << prompt;
        EXPECT_EQ(place.rows, 2) << prompt;
    }
}

// A long screen is looked at sixteen bytes at a time; line by line, each short line is looked
// at a character at a time. Both must show the same.
TEST(TerminalFrontTest, ALongScreenIsShownAsItsLinesOneByOne)
{
    const std::string p(1, pictureStart);
    const std::string e(1, pictureEnd);
    const std::vector<std::string> screenLines = {
        p + "Life : 10\r\n",
        "  +----+\r\n",
        "  |  **  |  |\r\n",
        "  +----+" + e + "\r\n",
        "\r\n",
        "one two si\r\n",
        "one two six\r\n",
        "a\rbcdefghij\r\n",
        "\r\n",
        "\xE4\xB8\xAD\xE6\x96\x87 x\r\n",
        "ab" + p + "cdefghijklm" + e + "n\r\n",
        "Enter : ",
    };
    for (const std::int32_t columns : {10, 12, 80}) {
        ShownPlace whole;
        std::string shownWhole;
        std::string screen;
        for (const std::string& line : screenLines)
            screen += line;
        wrapText(screen, columns, whole, shownWhole);
        ShownPlace byLine;
        std::string shownByLine;
        for (const std::string& line : screenLines)
            wrapText(line, columns, byLine, shownByLine);
        EXPECT_EQ(shownWhole, shownByLine) << columns << " columns";
        EXPECT_EQ(whole.rows, byLine.rows) << columns << " columns";
        EXPECT_EQ(whole.column, byLine.column) << columns << " columns";
    }
}

// On a terminal of 64 columns or more a screen is looked at 64 bytes at a time, and only the
// line that runs into a block is measured: a line too long must be broken wherever it starts
// and ends, on either side of a block's edge, and one that is long in bytes but not in columns
// never is.
TEST(TerminalFrontTest, LinesAcrossTheEdgesOfBlocksAreShownAsOneByOne)
{
    std::string words;
    for (int i = 0; i < 15; ++i)
        words += "word ";
    const std::vector<std::string> screenLines = {
        words + "\r\n",                // 75 columns
        std::string(66, 'x') + "\r\n", // one word longer than 64
        "\r\n",
        std::string(63, 'y') + "\r\n",
        repeated("\xE2\x94\x8C", 30) + "\r\n", // 90 bytes, 30 columns
        "a b c\r\n",
        std::string(64, 'z') + " " + std::string(10, 'z') + "\r\n", // 64 then a break
        "Enter : ",
    };
    for (const std::int32_t columns : {64, 70, 80}) {
        for (std::size_t shift = 0; shift <= 64; ++shift) {
            std::vector<std::string> lines = screenLines;
            lines.insert(lines.begin(), std::string(shift, '.') + "\r\n"); // moves every line along the blocks
            ShownPlace whole;
            std::string shownWhole;
            std::string screen;
            for (const std::string& line : lines)
                screen += line;
            wrapText(screen, columns, whole, shownWhole);
            ShownPlace byLine;
            std::string shownByLine;
            for (const std::string& line : lines)
                wrapText(line, columns, byLine, shownByLine);
            ASSERT_EQ(shownWhole, shownByLine) << columns << " columns, moved by " << shift;
            ASSERT_EQ(whole.rows, byLine.rows) << columns << " columns, moved by " << shift;
            ASSERT_EQ(whole.column, byLine.column) << columns << " columns, moved by " << shift;
        }
    }
}

TEST(TerminalFrontTest, FittingCountsRowsAfterWrapping)
{
    // Four lines and the cursor's: a long one wrapped takes three rows, so one empty line goes.
    const std::string screen = crlf("top\n\nthe words of a line too long\n\nprompt : ");
    EXPECT_EQ(fitToRows(screen, 6, 12), crlf("top\nthe words of\na line too\nlong\n\nprompt : "));
    EXPECT_EQ(fitToRows(screen, 7, 12), crlf("top\n\nthe words of\na line too\nlong\n\nprompt : "));
    EXPECT_EQ(fitToRows(screen, 6, 80), screen);
}

TEST(TerminalFrontTest, CharacterWidthsAreTheTerminals)
{
    const struct {
        char32_t point;
        std::int32_t columns;
    } cases[] = {
        {U'a', 1},     {0x00E9, 1},  {0x2500, 1}, // é ─
        {0x0301, 0},   {0x200B, 0},  {0xFE0F, 0}, // a combining acute, a zero-width space, a variation selector
        {0x4E2D, 2},   {0xAC00, 2},  {0xFF21, 2}, // 中 가 Ａ
        {0x1F600, 2},  {0x1F680, 2},              // 😀 🚀
        {0x10FFFF, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(columnsOfCharacter(c.point), c.columns) << std::hex << static_cast<std::uint32_t>(c.point);
}

// The table is the C library's own: every printable character it knows has the width wcwidth
// gives it in a UTF-8 locale, on the C library the table was written from.
TEST(TerminalFrontTest, CharacterWidthsAreTheCLibrarys)
{
#if defined(__GLIBC__) && __GLIBC__ == 2 && __GLIBC_MINOR__ == 36
    const char* const before = std::setlocale(LC_CTYPE, nullptr);
    const std::string kept = before != nullptr ? before : "C";
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
        GTEST_SKIP() << "no C.UTF-8 locale";
    int differences = 0;
    for (char32_t point = 0xA0; point <= 0x10FFFF; ++point) {
        const int width = wcwidth(static_cast<wchar_t>(point));
        if (width >= 0 && width != columnsOfCharacter(point) && ++differences <= 10)
            ADD_FAILURE() << std::hex << static_cast<std::uint32_t>(point) << ": wcwidth " << width;
    }
    std::setlocale(LC_CTYPE, kept.c_str());
    EXPECT_EQ(differences, 0);
#else
    GTEST_SKIP() << "the table was written from glibc 2.36";
#endif
}

} // namespace
