// The command line: the options read in-process, then every option and every refusal through
// the built program, as a player types them in a shell.
#include "core/CommandLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Support.h"
#include "support/CommandRun.h"
#include "support/Patterns.h"

namespace {

CommandLine parse(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "ombrix");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return parseCommandLine(static_cast<int>(arguments.size()), argv.data());
}

// One table, parsed one after another in one process: each parse starts afresh.
TEST(CommandLineTest, OptionsAreReadInBothForms)
{
    struct Case {
        std::vector<std::string> arguments;
        bool help;
        bool version;
        std::optional<std::uint64_t> seed;
        Glyphs glyphs;
        bool plain = false;
    };
    const Case cases[] = {
        {{}, false, false, std::nullopt, Glyphs::Automatic},
        {{"--help"}, true, false, std::nullopt, Glyphs::Automatic},
        {{"-h"}, true, false, std::nullopt, Glyphs::Automatic},
        {{"--version"}, false, true, std::nullopt, Glyphs::Automatic},
        {{"--seed", "42"}, false, false, 42, Glyphs::Automatic},
        {{"--seed=42"}, false, false, 42, Glyphs::Automatic},
        {{"--seed=0"}, false, false, 0, Glyphs::Automatic},
        {{"--seed=007"}, false, false, 7, Glyphs::Automatic},
        {{"--seed", "18446744073709551615"}, false, false, 18446744073709551615U, Glyphs::Automatic},
        {{"--seed=1", "--seed=2"}, false, false, 2, Glyphs::Automatic}, // the last one counts
        {{"--glyphs=utf8"}, false, false, std::nullopt, Glyphs::Utf8},
        {{"--glyphs", "cp437"}, false, false, std::nullopt, Glyphs::Cp437},
        {{"--glyphs=cp437", "--seed", "9", "--version"}, false, true, 9, Glyphs::Cp437},
        {{"--"}, false, false, std::nullopt, Glyphs::Automatic},
        {{"--plain"}, false, false, std::nullopt, Glyphs::Automatic, true},
        {{"--seed=5", "--plain", "--glyphs=utf8"}, false, false, 5, Glyphs::Utf8, true},
    };
    for (const Case& c : cases) {
        const std::string shown = ::testing::PrintToString(c.arguments);
        const CommandLine command = parse(c.arguments);
        EXPECT_EQ(command.usageError, "") << shown;
        EXPECT_EQ(command.help, c.help) << shown;
        EXPECT_EQ(command.version, c.version) << shown;
        EXPECT_EQ(command.seed, c.seed) << shown;
        EXPECT_EQ(command.glyphs, c.glyphs) << shown;
        EXPECT_EQ(command.plain, c.plain) << shown;
    }
}

// A refusal at the x of "-xh" leaves getopt inside that word, before the h; the next parse must
// not go on from there.
TEST(CommandLineTest, ARefusalLeavesNothingForTheNextParse)
{
    EXPECT_EQ(parse({"-xh"}).usageError, "ombrix: unknown option '-x'; try 'ombrix --help'");
    const CommandLine next = parse({"--seed=3"});
    EXPECT_EQ(next.usageError, "");
    EXPECT_FALSE(next.help);
    EXPECT_EQ(next.seed, 3U);
    EXPECT_EQ(parse({"--seed"}).usageError, "ombrix: option '--seed' needs a value; try 'ombrix --help'");
    EXPECT_EQ(parse({"-h"}).usageError, "");
}

// A speed is read to its thousandths, each decimal in its place; more decimals than three, a
// point with nothing on one side of it, a sign or a pace beyond 1000 are refused.
TEST(CommandLineTest, SpeedIsReadToItsThousandths)
{
    const struct {
        std::string_view speed;
        std::int32_t thousandths;
    } taken[] = {
        {"0", 0},          {"0.0", 0},
        {"1", 1000},       {"2", 2000},
        {"10", 10000},     {"0.5", 500},
        {"0.05", 50},      {"0.005", 5},
        {"0.001", 1},      {"0.25", 250},
        {"1.25", 1250},    {"2.5", 2500},
        {"0.125", 125},    {"12.345", 12345},
        {"007.50", 7500},  {"999.999", 999999},
        {"1000", 1000000}, {"1000.000", 1000000},
    };
    for (const auto& c : taken) {
        const CommandLine command = parse({"--replay", "a.rec", "--speed", std::string(c.speed)});
        EXPECT_EQ(command.usageError, "") << c.speed;
        EXPECT_EQ(command.speed, c.thousandths) << c.speed;
    }
    EXPECT_EQ(parse({"--replay", "a.rec"}).speed, 1000) << "the recorded pace when no speed is given";
    for (const std::string_view refused :
         {"", ".5", "1.", "0.0001", "1000.001", "1001", "10000", "-0.5", "+1", "1,5", "0.5x", " 1", "1e3", "0..5"}) {
        const CommandLine command = parse({"--replay", "a.rec", "--speed=" + std::string(refused)});
        EXPECT_EQ(command.usageError, "ombrix: invalid speed '" + std::string(refused) +
                                          "' (a number from 0 to 1000, such as 2 or 0.5); try 'ombrix --help'")
            << refused;
    }
}

// argv[0] is the command that started the program, named again by the line about a kept game;
// with none (argc 0, or an empty argv[0]) that command is "ombrix".
TEST(CommandLineTest, TheCommandThatStartedTheProgramIsKept)
{
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"./play"}, "./play"}, {{"/usr/games/ombrix", "--seed", "3"}, "/usr/games/ombrix"},
        {{"ombrix"}, "ombrix"}, {{""}, "ombrix"},
        {{}, "ombrix"},
    };
    for (const auto& [arguments, startedAs] : cases) {
        std::vector<std::string> words = arguments;
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        EXPECT_EQ(parseCommandLine(static_cast<int>(words.size()), argv.data()).startedAs, startedAs)
            << (arguments.empty() ? "(no argv[0])" : arguments[0]);
    }
}

TEST(CommandLineTest, ProgramAnswersItsOptions)
{
    const CommandRun help = runCommand({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(help.out.starts_with("Usage: ombrix [OPTION]...\n")) << help.out;
    EXPECT_TRUE(help.out.ends_with("\n"));
    EXPECT_EQ(help.out.find('\r'), std::string::npos) << "plain LF line ends";
    for (const std::string_view option :
         {"-h, --help", "--version", "--seed=N", "--glyphs=utf8", "--glyphs=cp437", "--plain"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(help.out.find("Press enter"), std::string::npos) << "no game";

    // Every other way of asking for help or the version gets the same answer.
    const struct {
        std::vector<std::string> arguments;
        std::string out;
    } cases[] = {
        {{"-h"}, help.out},
        {{"--he"}, help.out}, // getopt_long takes an unambiguous prefix
        {{"--seed=5", "--help"}, help.out},
        {{"--version"}, "ombrix " OMBRIX_VERSION "\n"},
        {{"--glyphs=utf8", "--version"}, "ombrix " OMBRIX_VERSION "\n"},
    };
    for (const auto& c : cases) {
        const CommandRun run = runCommand(c.arguments);
        EXPECT_EQ(run.status, 0) << c.arguments[0];
        EXPECT_EQ(run.out, c.out) << c.arguments[0];
        EXPECT_EQ(run.err, "") << c.arguments[0];
    }
}

// The words a section of the manual page holds, from its .SH line to the next.
std::string manualSection(const std::string& page, std::string_view name)
{
    const std::string heading = ".SH " + std::string(name) + "\n";
    const std::size_t start = page.find(heading);
    if (start == std::string::npos)
        return {};
    const std::size_t end = page.find("\n.SH ", start + heading.size());
    return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Every match of the pattern's first group.
std::set<std::string> allOf(const std::string& text, const std::string& pattern)
{
    std::set<std::string> found;
    for (const PatternMatch& match : matchesOf(text, pattern))
        found.insert(match.groups[1]);
    return found;
}

// The manual page tells what --help tells: the same options and the same exit statuses, so that
// an option or a status added to one and not the other fails here.
TEST(CommandLineTest, TheManualPageHasEveryOptionAndExitStatusOfTheHelp)
{
    const std::string help = runCommand({"--help"}).out;
    const std::string page = readFile(OMBRIX_SOURCE_DIR "/docs/ombrix.6");
    const std::size_t statusAt = help.find("Exit status:");
    ASSERT_NE(statusAt, std::string::npos) << help;
    const std::set<std::string> helpOptions = allOf(help.substr(0, statusAt), R"(--([a-z]+))");
    EXPECT_GE(helpOptions.size(), 5U) << help;
    EXPECT_EQ(allOf(manualSection(page, "OPTIONS"), R"(\\-\\-([a-z]+))"), helpOptions);
    EXPECT_EQ(allOf(manualSection(page, "SYNOPSIS"), R"(\\-\\-([a-z]+))"), helpOptions);
    const std::set<std::string> helpStatuses = allOf(help.substr(statusAt), R"(\b(\d+)\b)");
    EXPECT_TRUE(helpStatuses.contains("0") && helpStatuses.contains("2")) << help;
    // The statuses stand in the tags of the section's paragraphs: the line after each .TP.
    EXPECT_EQ(allOf(manualSection(page, "EXIT STATUS"), R"(\.TP\n\.BR? ([^\n]*))").size(), 4U);
    std::set<std::string> pageStatuses;
    for (const std::string& tag : allOf(manualSection(page, "EXIT STATUS"), R"(\.TP\n\.BR? ([^\n]*))"))
        pageStatuses.merge(allOf(tag, R"(\b(\d+)\b)"));
    EXPECT_EQ(pageStatuses, helpStatuses);
}

TEST(CommandLineTest, ProgramRefusesAWrongCommandLineWithOneLine)
{
    const std::string seedRange = " (a whole number from 0 to 18446744073709551615)";
    const struct {
        std::vector<std::string> arguments;
        std::string problem;
    } cases[] = {
        {{"--foo"}, "unknown option '--foo'"},
        {{"--foo=bar"}, "unknown option '--foo'"},
        {{"-x"}, "unknown option '-x'"},
        {{"-hx"}, "unknown option '-x'"},
        {{"-\xC3\xA9"}, "unknown option in '-\xC3\xA9'"}, // -é: named whole, not by half a character
        {{"somefile"}, "unexpected argument 'somefile'"},
        {{"--help", "somefile"}, "unexpected argument 'somefile'"},
        {{"somefile", "--foo"}, "unexpected argument 'somefile'"}, // the first word that is no option
        {{"somefile", "--help"}, "unexpected argument 'somefile'"},
        {{"--", "--help"}, "unexpected argument '--help'"},
        {{"-"}, "unexpected argument '-'"},
        {{"--help=yes"}, "option '--help' takes no value"},
        {{"--version=1.0"}, "option '--version' takes no value"},
        {{"--seed"}, "option '--seed' needs a value"},
        {{"--seed="}, "invalid seed ''" + seedRange},
        {{"--seed", "-1"}, "invalid seed '-1'" + seedRange},
        {{"--seed=+1"}, "invalid seed '+1'" + seedRange},
        {{"--seed= 1"}, "invalid seed ' 1'" + seedRange},
        {{"--seed=12x"}, "invalid seed '12x'" + seedRange},
        {{"--seed=0x10"}, "invalid seed '0x10'" + seedRange},
        {{"--seed=1.5"}, "invalid seed '1.5'" + seedRange},
        {{"--seed=18446744073709551616"}, "invalid seed '18446744073709551616'" + seedRange}, // 2^64
        {{"--seed=99999999999999999999999"}, "invalid seed '99999999999999999999999'" + seedRange},
        {{"--seed", "--help"}, "invalid seed '--help'" + seedRange}, // the value is the next word, whatever it is
        {{"--glyphs"}, "option '--glyphs' needs a value"},
        {{"--glyphs=UTF8"}, "invalid glyphs 'UTF8' (utf8 or cp437)"},
        {{"--glyphs", "latin1"}, "invalid glyphs 'latin1' (utf8 or cp437)"},
        {{"--glyphs="}, "invalid glyphs '' (utf8 or cp437)"},
    };
    for (const auto& c : cases) {
        const std::string shown = ::testing::PrintToString(c.arguments);
        // Input that would play a while: a refused command line must not start a game.
        const CommandRun run = runCommand(c.arguments, lines({"", "Ann", "", "x", "", ""}));
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_EQ(run.err, "ombrix: " + c.problem + "; try 'ombrix --help'\n") << shown;
    }
}

// A refusal quotes the argument, which may hold escape sequences: on standard error, most
// often a terminal, they are shown, never acted on.
TEST(CommandLineTest, RefusalsShowControlCharactersOfTheArgumentVisibly)
{
    const std::string seedRange = " (a whole number from 0 to 18446744073709551615)";
    const struct {
        std::vector<std::string> arguments;
        std::string problem;
    } cases[] = {
        {{"--seed", "\x1B]2;pwned\x07"}, "invalid seed '^[]2;pwned^G'" + seedRange},
        {{"--seed=\x1B[2J\x7F"}, "invalid seed '^[[2J^?'" + seedRange},
        {{"--glyphs=\x1B]2;pwned\x07"}, "invalid glyphs '^[]2;pwned^G' (utf8 or cp437)"},
        {{"--glyphs", "utf8\x07"}, "invalid glyphs 'utf8^G' (utf8 or cp437)"},
        {{"some\x1B]2;pwned\x07"
          "file"},
         "unexpected argument 'some^[]2;pwned^Gfile'"},
        {{"--", "\x1B[2J"}, "unexpected argument '^[[2J'"},
        {{"\x1B]2;a\x07", "--\x1B]2;b\x07"}, "unexpected argument '^[]2;a^G'"},
        {{"--fo\x1B]2;pwned\x07o"}, "unknown option '--fo^[]2;pwned^Go'"},
        {{"--\x07=\x1B"}, "unknown option '--^G'"},
        {{"-\x1B"}, "unknown option in '-^['"},
        {{"-h\x07"}, "unknown option in '-h^G'"},
        {{"--seed=\xC2\x9B"
          "31m"},
         "invalid seed 'M-^[31m'" + seedRange}, // CSI as UTF-8
    };
    for (const auto& c : cases) {
        const std::string shown = ::testing::PrintToString(c.arguments);
        const CommandRun run = runCommand(c.arguments);
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_EQ(run.err, "ombrix: " + c.problem + "; try 'ombrix --help'\n") << shown;
        const std::string line = run.err.substr(0, run.err.size() - 1);
        EXPECT_TRUE(std::ranges::none_of(line,
                                         [](char byte) {
                                             const auto b = static_cast<unsigned char>(byte);
                                             return b < 0x20 || b == 0x7F || (b >= 0x80 && b < 0xA0);
                                         }))
            << "no raw control byte: " << shown;
    }
}

#ifndef _WIN32 // Windows has no full device (/dev/full) to write to
TEST(CommandLineTest, AnswerToAFullDiskFailsWithStatusOne)
{
    for (const std::string option : {"--help", "--version"}) {
        const CommandRun run = runCommand({option}, "", OutputTo::FullDisk);
        EXPECT_EQ(run.status, 1) << option;
        EXPECT_EQ(run.err, "ombrix: cannot write to standard output: No space left on device\n") << option;
    }
}
#endif

// A session that reaches a fight, whose strikes come from the random source.
const std::string fightingSession =
    lines({"", "Ann", "", "n", "f", "y", "y", "y", "y", "y", "y", "y", "", "i", "b", "m", "x", "", ""});

TEST(CommandLineTest, SameSeedAndInputGiveTheSameBytes)
{
    const CommandRun first = runCommand({"--seed", "42"}, fightingSession);
    ASSERT_EQ(first.status, 0);
    EXPECT_EQ(first.err, "");
    ASSERT_NE(first.out.find("You strike with "), std::string::npos) << "the session reaches a fight";
    EXPECT_TRUE(first.out.ends_with("I hope you enjoyed playing this.\r\n\r\nPress enter to continue"));

    EXPECT_EQ(runCommand({"--seed", "42"}, fightingSession).out, first.out);
    EXPECT_EQ(runCommand({"--seed=42"}, fightingSession).out, first.out);
    EXPECT_NE(runCommand({"--seed", "43"}, fightingSession).out, first.out);
    for (const std::string seed : {"0", "18446744073709551615"}) {
        const CommandRun run = runCommand({"--seed", seed}, fightingSession);
        EXPECT_EQ(run.status, 0) << seed;
        EXPECT_EQ(runCommand({"--seed", seed}, fightingSession).out, run.out) << seed;
    }
}

// ┌ is E2 94 8C in UTF-8 and DA in code page 437; the first room is drawn after "n".
TEST(CommandLineTest, GlyphsOptionChoosesTheEncodingWhateverTheOutput)
{
    const std::string session = lines({"", "Ann", "", "n"});
    const struct {
        std::vector<std::string> arguments;
        OutputTo outputTo;
        bool utf8;
    } cases[] = {
        {{}, OutputTo::File, false},
        {{"--glyphs=utf8"}, OutputTo::File, true},
        {{"--glyphs", "utf8"}, OutputTo::File, true},
        {{"--glyphs=cp437"}, OutputTo::File, false},
#ifndef _WIN32 // a console's screen cannot be read back as the bytes written to it
        {{}, OutputTo::Terminal, true},
        {{"--glyphs=cp437"}, OutputTo::Terminal, false},
        {{"--glyphs=utf8"}, OutputTo::Terminal, true},
#endif
    };
    for (const auto& c : cases) {
        const std::string shown = ::testing::PrintToString(c.arguments) +
                                  (c.outputTo == OutputTo::Terminal ? " on a terminal" : " into a file");
        const CommandRun run = runCommand(c.arguments, session, c.outputTo);
        EXPECT_EQ(run.status, 0) << shown;
        EXPECT_EQ(run.out.find(c.utf8 ? "\xDA" : "\xE2\x94\x8C"), std::string::npos) << shown;
        EXPECT_NE(run.out.find(c.utf8 ? "\xE2\x94\x8C" : "\xDA-----\xD9"), std::string::npos) << shown;
        EXPECT_TRUE(run.out.ends_with("Enter your choice then press enter : \r\n")) << shown;
    }
}

// What the player typed is made visible because the output is a terminal, whatever the glyphs:
// a file gets the name's bytes as typed even with UTF-8 glyphs, a terminal gets its escape
// sequence shown even with code page 437 glyphs.
TEST(CommandLineTest, TypedTextIsMadeVisibleOnATerminalWhateverTheGlyphs)
{
    const std::string session = lines({"", "A\x1B]2;pwned\x07nn", "", "n"});
    const CommandRun intoFile = runCommand({"--glyphs=utf8"}, session, OutputTo::File);
    EXPECT_EQ(intoFile.status, 0);
    EXPECT_NE(intoFile.out.find("A\x1B]2;pwned\x07nn"), std::string::npos) << intoFile.out;
    EXPECT_EQ(intoFile.out.find("^["), std::string::npos);
#ifndef _WIN32 // a console's screen cannot be read back as the bytes written to it
    const CommandRun onTerminal = runCommand({"--glyphs=cp437"}, session, OutputTo::Terminal);
    EXPECT_EQ(onTerminal.status, 0);
    EXPECT_NE(onTerminal.out.find("A^[]2;pwned^Gnn"), std::string::npos) << onTerminal.out;
    EXPECT_EQ(onTerminal.out.find('\x1B'), std::string::npos);
    EXPECT_EQ(onTerminal.out.find('\x07'), std::string::npos);
#endif
}

#ifndef _WIN32 // a console's screen cannot be read back as the bytes written to it
// A clear pushes the screen before out of a taller terminal too; a file still gets 25 lines.
TEST(CommandLineTest, ClearIsAsTallAsTheTerminal)
{
    const auto emptyLines = [](const std::string& out) {
        std::size_t count = 0;
        while (out.compare(count * 2, 2, "\r\n") == 0)
            ++count;
        return count;
    };
    const std::string session = lines({"", "Ann"});
    EXPECT_EQ(emptyLines(runCommand({}, session, OutputTo::Terminal, 50).out), 50U);
    EXPECT_EQ(emptyLines(runCommand({}, session, OutputTo::Terminal, 24).out), 25U);
    EXPECT_EQ(emptyLines(runCommand({}, session, OutputTo::File).out), 25U);
}
#endif

} // namespace
