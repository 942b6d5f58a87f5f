#include "core/Console.h"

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
        readChoice();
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
    EXPECT_THROW(readChoice(), InputEnded);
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
    EXPECT_EQ(ask("Proceed? y/n : "), 'Y');
    EXPECT_EQ(output(), "Proceed? y/n : ");
}

} // namespace
