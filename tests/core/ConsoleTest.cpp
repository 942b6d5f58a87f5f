#include "core/Console.h"

#include <array>
#include <vector>

#include "core/CharacterWidths.h"

#include "Support.h"

namespace {

class ConsoleTest : public GameTest {};

TEST_F(ConsoleTest, BlankLinesAndClearScreen)
{
    blankLines(0);
    blankLines(-3);
    EXPECT_EQ(output(), "");
    blankLines(2);
    EXPECT_EQ(output(), "\r\n\r\n");
    clearScreen();
    EXPECT_EQ(output(), clearedScreen);
    EXPECT_EQ(clearedScreen.size(), 50U);
}

TEST_F(ConsoleTest, PressEnterWritesItsPromptAndSwallowsOneLine)
{
    input("anything typed\nnext\n");
    pressEnter();
    EXPECT_EQ(output(), "Press enter to continue");
    EXPECT_EQ(readLine(), "next");
}

TEST_F(ConsoleTest, ReadChoiceKeepsTheFirstCharacterUpperCased)
{
    struct Case {
        std::string_view typed;
        char choice;
    };
    const Case cases[] = {{"north", 'N'}, {"s", 'S'},  {" n", ' '},     {"7", '7'},
                          {"", '\r'},     {"Xy", 'X'}, {"\xE9", '\xE9'}};
    for (const Case& c : cases) {
        input(std::string(c.typed) + "\nrest\n");
        readChoice(yesOrNo);
        EXPECT_EQ(game.choice, c.choice) << c.typed;
        EXPECT_EQ(readLine(), "rest") << c.typed;
    }
    EXPECT_EQ(output(), "");
}

TEST_F(ConsoleTest, LineEndsMayBeCrLfAndTheLastLineMayLackOne)
{
    input("first\r\nsecond\n\r\nlast");
    EXPECT_EQ(readLine(), "first");
    EXPECT_EQ(readLine(), "second");
    EXPECT_EQ(readLine(), "");
    EXPECT_EQ(readLine(), "last");
    EXPECT_THROW(readLine(), InputEnded);
}

TEST_F(ConsoleTest, EveryReadFailsOnceInputHasEnded)
{
    input("");
    EXPECT_THROW(readLine(), InputEnded);
    EXPECT_THROW(readChoice(yesOrNo), InputEnded);
    EXPECT_THROW(pressEnter(), InputEnded);
    EXPECT_THROW(readNumber(), InputEnded);
}

TEST_F(ConsoleTest, ReadNumberSkipsBlankLinesAndRejectsWhatIsNoWholeNumber)
{
    struct Case {
        std::string_view typed;
        std::optional<std::int32_t> number;
    };
    const Case cases[] = {
        {"\n  \n 12 apples", 12},
        {"-3", -3},
        {"0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"ten", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"- 4", std::nullopt},
    };
    for (const Case& c : cases) {
        input(std::string(c.typed) + "\nrest\n");
        EXPECT_EQ(readNumber(), c.number) << c.typed;
        EXPECT_EQ(readLine(), "rest") << c.typed;
    }
}

TEST_F(ConsoleTest, TerminalGetsGlyphsButTypedTextStaysAsTyped)
{
    input("", true);
    write("\xDA-\xBF \xC0\xC2\xD9 \xC3 \xA3");
    writeTyped("\xDA name");
    EXPECT_EQ(output(), "\u250C-\u2510 \u2514\u252C\u2518 \u251C \u00FA\xDA name");

    input("", false);
    write("\xDA\xA3");
    EXPECT_EQ(output(), "\xDA\xA3");
}

TEST_F(ConsoleTest, AskWritesThePromptAndReturnsTheChoice)
{
    input("y\n");
    EXPECT_EQ(ask("Proceed? y/n : ", yesOrNo), 'Y');
    EXPECT_EQ(output(), "Proceed? y/n : ");
}

TEST_F(ConsoleTest, LinesKeepTheirFirst4096BytesAndDropTheRest)
{
    const std::string longest(longestLine, 'a');
    struct Case {
        std::string_view label;
        std::string typed;
        std::string kept;
    };
    const Case cases[] = {
        {"exactly the bound", longest + "\n", longest},
        {"one byte more", longest + "b\n", longest},
        {"CR LF just past the bound", longest + "\r\n", longest},
        {"CR LF inside the bound", std::string(longestLine - 1, 'a') + "\r\n", std::string(longestLine - 1, 'a')},
        {"far longer, over several input blocks", longest + std::string(300000, 'z') + "\n", longest},
        {"far longer without a line end", longest + std::string(300000, 'z'), longest},
    };
    for (const Case& c : cases) {
        const bool ended = c.typed.ends_with('\n');
        input(ended ? c.typed + "next\n" : c.typed);
        EXPECT_EQ(readLine(), c.kept) << c.label;
        if (ended) {
            EXPECT_EQ(readLine(), "next") << c.label;
        }
        EXPECT_THROW(readLine(), InputEnded) << c.label;
    }
}

// Input arrives in blocks of 64 KiB; a line end split between two of them is still one. The
// buffer is never cleared: after a short block nothing of the full one before is read again.
TEST_F(ConsoleTest, ALineEndSplitBetweenInputBlocksEndsOneLine)
{
    const std::string filler = std::string(4095, 'a') + "\n"; // 16 of these fill a block
    std::string script;
    for (int i = 0; i < 15; ++i)
        script += filler;
    script += std::string(4095, 'b') + "\r\n"; // the CR is the block's last byte
    script += "next\n";
    input(script);
    for (int i = 0; i < 15; ++i)
        ASSERT_EQ(readLine(), filler.substr(0, 4095)) << i;
    EXPECT_EQ(readLine(), std::string(4095, 'b'));
    EXPECT_EQ(readLine(), "next");
    EXPECT_THROW(readLine(), InputEnded);
}

TEST_F(ConsoleTest, TerminalShowsControlCharactersOfPlayerTextVisibly)
{
    struct Case {
        std::string_view typed;
        std::string_view shown;
    };
    const Case cases[] = {
        {"\x1B]0;owned\x07", "^[]0;owned^G"},                 // window title
        {"\x1B[2J\x1B]52;c;aGk=\x07", "^[[2J^[]52;c;aGk=^G"}, // clear, clipboard
        {"tab\there\x7F", "tab^Ihere^?"},                     // other C0 and DEL
        {std::string_view("nul\0", 4), "nul^@"},              // NUL
        {"\x9B"
         "31m raw C1",
         "M-^[31m raw C1"}, // raw CSI
        {"\xC2\x9B"
         "31m",
         "M-^[31m"},                                                                      // CSI as UTF-8
        {"Zo\xC3\xAB \xF0\x9F\x90\x89 \xC2\xA0", "Zo\xC3\xAB \xF0\x9F\x90\x89 \xC2\xA0"}, // printable UTF-8
        {"\xE9t\xE9", "\xE9t\xE9"},                                                       // Latin-1 is no control
    };
    for (const Case& c : cases) {
        input("", true);
        writeTyped(c.typed);
        EXPECT_EQ(output(), c.shown) << c.shown;
        input("", false);
        writeTyped(c.typed);
        EXPECT_EQ(output(), c.typed) << "a pipe gets the bytes as they are: " << c.shown;
    }
}

// Player text on a terminal, and through visibleText, is `shown`; a pipe gets it as typed.
void expectShownOnATerminalOnly(const std::string& typed, const std::string& shown)
{
    const std::string label = ::testing::PrintToString(typed);
    useScript("", true);
    writeTyped(typed);
    EXPECT_EQ(takeOutput(), shown) << label;
    EXPECT_EQ(visibleText(typed), shown) << label;
    useScript("", false);
    writeTyped(typed);
    EXPECT_EQ(takeOutput(), typed) << "a pipe gets the bytes as they are: " << label;
}

// Every C0 control, DEL and every C1 control, raw and as UTF-8, in the form `cat -v` gives
// it, between printable neighbours that must stay as they are: on a terminal, in the text
// made visible for messages, and never on a pipe.
TEST_F(ConsoleTest, EveryControlCharacterIsShownVisiblyOnATerminal)
{
    struct Case {
        std::string typed;
        std::string shown;
    };
    std::vector<Case> cases;
    for (int byte = 0x00; byte <= 0x1F; ++byte)
        cases.push_back({std::string(1, static_cast<char>(byte)), std::string{'^', static_cast<char>(byte + 0x40)}});
    cases.push_back({"\x7F", "^?"});
    for (int byte = 0x80; byte <= 0x9F; ++byte) {
        const std::string shown{'M', '-', '^', static_cast<char>(byte - 0x80 + 0x40)};
        cases.push_back({std::string(1, static_cast<char>(byte)), shown});
        cases.push_back({std::string{'\xC2', static_cast<char>(byte)}, shown});
    }
    // The first printable characters beyond each range stay as they are.
    cases.push_back({" ", " "});
    cases.push_back({"~", "~"});
    cases.push_back({"\xA0", "\xA0"});
    cases.push_back({"\xC2\xA0", "\xC2\xA0"});
    for (const Case& c : cases) {
        const std::string typed = "a" + c.typed + "b";
        const std::string shown = "a" + c.shown + "b";
        expectShownOnATerminalOnly(typed, shown);
    }
}

// Bytes that are no well-formed UTF-8 are never taken for a character: an overlong form or a
// surrogate could otherwise carry a C1 control (CSI is 0x9B) to a terminal that decodes them
// leniently. Their lead byte stands alone, and each continuation byte in the C1 range is shown
// as that control.
TEST_F(ConsoleTest, MalformedUtf8NeverHidesAControl)
{
    struct Case {
        std::string typed;
        std::string shown;
    };
    const Case cases[] = {
        {"\xC0\x9B", "\xC0M-^["},                 // overlong in two bytes
        {"\xC1\xBF", "\xC1\xBF"},                 // the last overlong two-byte form
        {"\xE0\x82\x9B", "\xE0M-^BM-^["},         // overlong in three
        {"\xE0\x9F\xBF", "\xE0M-^_\xBF"},         // the last overlong three-byte form
        {"\xF0\x80\x82\x9B", "\xF0M-^@M-^BM-^["}, // overlong in four
        {"\xED\xA0\x80", "\xED\xA0M-^@"},         // a surrogate
        {"\xF4\x90\x80\x80", "\xF4M-^PM-^@M-^@"}, // beyond U+10FFFF
        {"\xF5\x80\x80\x80", "\xF5M-^@M-^@M-^@"}, // a lead byte of none but those
        {"\xE2\x80", "\xE2M-^@"},                 // cut short
        {"\xC2", "\xC2"},                         // a lead byte at the end
    };
    for (const Case& c : cases)
        expectShownOnATerminalOnly("a" + c.typed + "b", "a" + c.shown + "b");
}

// A character as a terminal that decodes UTF-8 leniently finds it in bytes: a lead byte's bits
// with as many bytes of 0x80 to 0xBF after it as it announces (five at most, as UTF-8 once
// allowed), overlong, a surrogate or past U+10FFFF; any other byte alone, as Latin-1 (0x80 to 0x9F the C1 controls).
struct Decoded {
    char32_t point;
    std::size_t size;
};
std::vector<Decoded> decodedLeniently(std::string_view bytes)
{
    std::vector<Decoded> characters;
    for (std::size_t at = 0; at < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        const std::size_t more = lead >= 0xFE   ? 0
                                 : lead >= 0xFC ? 5
                                 : lead >= 0xF8 ? 4
                                 : lead >= 0xF0 ? 3
                                 : lead >= 0xE0 ? 2
                                 : lead >= 0xC0 ? 1
                                                : 0;
        char32_t point = lead & (0x7FU >> (more + 1));
        std::size_t taken = 0;
        for (; taken < more && at + 1 + taken < bytes.size(); ++taken) {
            const auto next = static_cast<unsigned char>(bytes[at + 1 + taken]);
            if ((next & 0xC0) != 0x80)
                break;
            point = (point << 6) | (next & 0x3F);
        }
        const Decoded character = more > 0 && taken == more ? Decoded{point, 1 + more} : Decoded{lead, 1};
        characters.push_back(character);
        at += character.size;
    }
    return characters;
}

// Made visible, no malformed UTF-8 carries a C0 or C1 control to a terminal that decodes
// leniently, nor a sequence of a character that hides or reorders text: every lead byte with
// every byte after it, then bytes that continue a sequence or do not (a control, a letter),
// each cut short at the end of the text too.
TEST_F(ConsoleTest, MalformedUtf8CarriesNoControlToALenientTerminal)
{
    const std::array<char, 5> after{'\x1B', '\x80', '\x9B', '\xBF', 'x'};
    std::size_t faults = 0;
    std::string firstFault;
    const auto check = [&faults, &firstFault](const std::string& typed) {
        const std::string shown = visibleText(typed);
        for (const Decoded& character : decodedLeniently(shown)) {
            const char32_t point = character.point;
            if (point < 0x20 || (point >= 0x80 && point <= 0x9F) || (character.size > 1 && hidesOrReorders(point))) {
                if (faults++ == 0)
                    firstFault = ::testing::PrintToString(typed) + " is shown " + ::testing::PrintToString(shown);
                return;
            }
        }
    };
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        const std::string one{'a', static_cast<char>(lead)};
        check(one);
        for (int second = 0x00; second <= 0xFF; ++second) {
            const std::string two = one + static_cast<char>(second);
            check(two);
            for (const char third : after) {
                check(two + third);
                check(two + third + 'b');
                for (const char fourth : after)
                    if (lead >= 0xF0)
                        check(two + third + fourth + 'b');
            }
        }
    }
    EXPECT_EQ(faults, 0U) << "the first: " << firstFault;
}

// The UTF-8 form of a character beyond U+007F.
std::string utf8Of(char32_t point)
{
    const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
    if (point < 0x800)
        return {byte(0xC0 | (point >> 6)), byte(0x80 | (point & 0x3F))};
    if (point < 0x10000)
        return {byte(0xE0 | (point >> 12)), byte(0x80 | ((point >> 6) & 0x3F)), byte(0x80 | (point & 0x3F))};
    return {byte(0xF0 | (point >> 18)), byte(0x80 | ((point >> 12) & 0x3F)), byte(0x80 | ((point >> 6) & 0x3F)),
            byte(0x80 | (point & 0x3F))};
}

// Characters that show nothing or turn the following text around are named on a terminal:
// every default-ignorable code point and bidirectional control, with the first and last of
// each of their runs here and the neighbours beyond them, in UTF-8 of two, three and four
// bytes; their printable neighbours stay as typed, and a pipe gets every byte unchanged.
TEST_F(ConsoleTest, InvisibleAndReorderingCharactersAreNamedOnATerminal)
{
    struct Case {
        char32_t point;
        std::string_view shown; // empty: printed as typed
    };
    const Case cases[] = {
        {0x00AC, ""},           {0x00AD, "<U+00AD>"},   {0x00AE, ""},           {0x034F, "<U+034F>"},
        {0x061B, ""},           {0x061C, "<U+061C>"},   {0x115F, "<U+115F>"},   {0x1160, "<U+1160>"},
        {0x17B4, "<U+17B4>"},   {0x180A, ""},           {0x180B, "<U+180B>"},   {0x180E, "<U+180E>"},
        {0x180F, "<U+180F>"},   {0x200A, ""},           {0x200B, "<U+200B>"},   {0x200C, "<U+200C>"},
        {0x200D, "<U+200D>"},   {0x200E, "<U+200E>"},   {0x200F, "<U+200F>"},   {0x2010, ""},
        {0x2029, ""},           {0x202A, "<U+202A>"},   {0x202B, "<U+202B>"},   {0x202C, "<U+202C>"},
        {0x202D, "<U+202D>"},   {0x202E, "<U+202E>"},   {0x202F, ""},           {0x205F, ""},
        {0x2060, "<U+2060>"},   {0x2064, "<U+2064>"},   {0x2065, "<U+2065>"},   {0x2066, "<U+2066>"},
        {0x2067, "<U+2067>"},   {0x2068, "<U+2068>"},   {0x2069, "<U+2069>"},   {0x206A, "<U+206A>"},
        {0x206F, "<U+206F>"},   {0x2070, ""},           {0x3164, "<U+3164>"},   {0xFDFF, ""},
        {0xFE00, "<U+FE00>"},   {0xFE0F, "<U+FE0F>"},   {0xFE10, ""},           {0xFEFE, ""},
        {0xFEFF, "<U+FEFF>"},   {0xFFA0, "<U+FFA0>"},   {0xFFEF, ""},           {0xFFF0, "<U+FFF0>"},
        {0xFFF9, "<U+FFF9>"},   {0xFFFB, "<U+FFFB>"},   {0xFFFC, ""},           {0x1BCA0, "<U+1BCA0>"},
        {0x1D173, "<U+1D173>"}, {0x1D17A, "<U+1D17A>"}, {0x1D17B, ""},          {0x1F409, ""},
        {0xDFFFF, ""},          {0xE0000, "<U+E0000>"}, {0xE0001, "<U+E0001>"}, {0xE0020, "<U+E0020>"},
        {0xE0041, "<U+E0041>"}, {0xE007F, "<U+E007F>"}, {0xE0100, "<U+E0100>"}, {0xE0FFF, "<U+E0FFF>"},
        {0xE1000, ""},          {0x10FFFD, ""},
    };
    for (const Case& c : cases) {
        const std::string character = utf8Of(c.point);
        const std::string typed = "Ann" + character + "x";
        const std::string shown = "Ann" + (c.shown.empty() ? character : std::string(c.shown)) + "x";
        expectShownOnATerminalOnly(typed, shown);
    }
}

TEST_F(ConsoleTest, ClearOnATerminalIsAsTallAsItsRowsAtEachClear)
{
    input("", true);
    clearScreen();
    EXPECT_EQ(output(), lineEnds(25));
    resizeScriptedTerminal(50);
    clearScreen();
    EXPECT_EQ(output(), lineEnds(50));
    resizeScriptedTerminal(10); // never fewer than the 25 the screens are drawn for
    clearScreen();
    EXPECT_EQ(output(), lineEnds(25));
    resizeScriptedTerminal(0); // a terminal that cannot tell
    clearScreen();
    EXPECT_EQ(output(), lineEnds(25));

    input("", false);
    resizeScriptedTerminal(50);
    clearScreen();
    EXPECT_EQ(output(), lineEnds(25)) << "piped output is cleared as designed";
}

TEST_F(ConsoleTest, OutputOfAnySizeArrivesWholeAndInOrder)
{
    input("");
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        const std::string piece = "piece " + std::to_string(i) + " ";
        write(piece);
        expected += piece;
    }
    const std::string big(200000, 'x'); // larger than the output buffer
    write(big);
    blankLines(70);
    expected += big + lineEnds(70);
    EXPECT_EQ(output(), expected);
}

// Output is collected in a buffer of 64 KiB: pieces that overrun it while it is partly full
// must be neither lost nor written past its end, whatever wrote them.
TEST_F(ConsoleTest, SmallPiecesBeyondTheBufferArriveWholeAndInOrderAtOneFlush)
{
    for (const bool terminal : {false, true}) {
        input("", terminal);
        std::string expected;
        for (int i = 0; expected.size() < 3 * 65536; ++i) {
            const std::string piece = "piece " + std::to_string(i); // of ever changing length
            write(piece);
            writeTyped("|");
            writeNumber(i);
            endLine();
            expected += piece + "|" + std::to_string(i) + "\r\n";
        }
        blankLines(40);
        expected += lineEnds(40);
        const std::string written = output();
        EXPECT_EQ(written.size(), expected.size()) << "on a terminal: " << terminal;
        EXPECT_TRUE(written == expected) << "on a terminal: " << terminal; // not printed whole
    }
}

} // namespace
