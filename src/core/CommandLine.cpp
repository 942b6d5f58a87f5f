#include "core/CommandLine.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <getopt.h>
#include <string_view>

#include "platform/Platform.h"

#ifndef OMBRIX_VERSION
#error "OMBRIX_VERSION comes from the CMake project"
#endif

namespace {

// Long options without a short form get values beyond any character.
enum OptionCode : int {
    HelpOption = 'h',
    VersionOption = 256,
    SeedOption,
    GlyphsOption,
    PlainOption,
    ResumeOption,
};

constexpr std::array<option, 7> longOptions{{
    {"help", no_argument, nullptr, HelpOption},
    {"version", no_argument, nullptr, VersionOption},
    {"seed", required_argument, nullptr, SeedOption},
    {"glyphs", required_argument, nullptr, GlyphsOption},
    {"plain", no_argument, nullptr, PlainOption},
    {"resume", no_argument, nullptr, ResumeOption},
    {nullptr, 0, nullptr, 0},
}};
// '+': stop at the first argument that is no option, whatever POSIXLY_CORRECT says, so that the
// rest is reported as extra; ':': a missing value is told apart from an unknown option.
constexpr const char* shortOptions = "+:h";

constexpr std::string_view usageText = R"(Usage: ombrix [OPTION]...
A text adventure in a maze of 10 by 10 rooms, played on the console.

  -h, --help          show this help and exit
      --version       show the version and exit
      --seed=N        seed the random source with N (0 to 18446744073709551615)
                      instead of the clock: the same seed and the same input
                      give the same game
      --glyphs=utf8   write the box-drawing characters as UTF-8
      --glyphs=cp437  write them as code page 437 bytes; without --glyphs,
                      UTF-8 on a terminal and code page 437 otherwise
      --plain         plain ASCII words for screen readers and braille displays:
                      no clearing, no pictures, the map said as the way out
      --resume        play on the newest game kept when a hang-up, `kill` or
                      Ctrl-C stopped the game (kept in $XDG_STATE_HOME/ombrix,
                      else ~/.local/state/ombrix); a terminal is offered them
                      at every start

Exit status: 0 when the game ends, 1 when standard output cannot be written
or there is no kept game to resume, 2 when the command line is wrong.
)";

constexpr std::string_view versionText = "ombrix " OMBRIX_VERSION "\n";

// Plain ASCII with LF line ends, as the shell's tools expect: the console passes it unchanged
// whatever the glyphs, since only bytes above 127 are translated.
constexpr bool isAscii(std::string_view text)
{
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
static_assert(isAscii(usageText) && isAscii(versionText));

std::string refusal(const std::string& problem) { return "ombrix: " + problem + "; try 'ombrix --help'"; }

// An argument as the terminal may show it: one that holds escape sequences must not act on it.
std::string quoted(std::string_view argument)
{
    std::string text(1, '\'');
    text += visibleText(argument);
    text += '\'';
    return text;
}

std::string_view longNameOf(int code)
{
    for (const option& known : longOptions)
        if (known.name != nullptr && known.val == code)
            return known.name;
    return {};
}

bool takesAValue(int code)
{
    for (const option& known : longOptions)
        if (known.name != nullptr && known.val == code)
            return known.has_arg != no_argument;
    return false;
}

// Digits only: no sign, no blanks, nothing after, at most 2^64 - 1.
std::optional<std::uint64_t> parseSeed(std::string_view text)
{
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || text.front() == '-' || result.ec != std::errc{} || result.ptr != end)
        return std::nullopt;
    return value;
}

std::optional<Glyphs> parseGlyphs(std::string_view text)
{
    if (text == "utf8")
        return Glyphs::Utf8;
    if (text == "cp437")
        return Glyphs::Cp437;
    return std::nullopt;
}

// What getopt_long refused: `code` is its '?' or ':', `word` the argument it was reading.
std::string describeFault(int code, std::string_view word)
{
    const std::string_view longName = longNameOf(optopt);
    // A value given to an option that takes none is a '?' in glibc but a ':' in the BSD code of
    // MinGW-w64, so the option tells which of the two it is.
    if (code == ':' && takesAValue(optopt))
        return "option '--" + std::string(longName) + "' needs a value";
    if (optopt == 0) // an unknown long option, named without any "=value"
        return "unknown option " + quoted(word.substr(0, word.find('=')));
    if (!longName.empty())
        return "option '--" + std::string(longName) + "' takes no value";
    if (optopt > ' ' && optopt < 0x7F)
        return "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
    return "unknown option in " + quoted(word); // a byte of a wider character
}

void takeSeed(CommandLine& command, std::string_view value)
{
    command.seed = parseSeed(value);
    if (!command.seed)
        command.usageError =
            refusal("invalid seed " + quoted(value) + " (a whole number from 0 to 18446744073709551615)");
}

void takeGlyphs(CommandLine& command, std::string_view value)
{
    if (const std::optional<Glyphs> glyphs = parseGlyphs(value))
        command.glyphs = *glyphs;
    else
        command.usageError = refusal("invalid glyphs " + quoted(value) + " (utf8 or cp437)");
}

} // namespace

CommandLine parseCommandLine(int argc, char* argv[])
{
    CommandLine command;
    if (argc > 0 && argv[0] != nullptr && argv[0][0] != '\0')
        command.startedAs = argv[0];
    if (argc < 2) // argc is 0 when a program was started with no argv[0] at all
        return command;
    optind = 0; // a full restart, in glibc and in the BSD code of MinGW-w64 alike
    opterr = 0; // the one line of refusal is ours
    while (command.usageError.empty()) {
        // With '+' nothing is reordered, so optind names the word being read, also inside "-hx".
        const int at = std::max(optind, 1);
        const std::string_view word = at < argc ? argv[at] : "";
        const int code = getopt_long(argc, argv, shortOptions, longOptions.data(), nullptr);
        switch (code) {
        case -1:
            if (optind < argc)
                command.usageError = refusal("unexpected argument " + quoted(argv[optind]));
            return command;
        case HelpOption: command.help = true; break;
        case VersionOption: command.version = true; break;
        case SeedOption: takeSeed(command, optarg); break;
        case GlyphsOption: takeGlyphs(command, optarg); break;
        case PlainOption: command.plain = true; break;
        case ResumeOption: command.resume = true; break;
        default: command.usageError = refusal(describeFault(code, word)); break;
        }
    }
    return command;
}

int showHelpOrVersion(const CommandLine& command)
{
    try {
        write(command.help ? usageText : versionText);
        flushOutput();
        return 0;
    } catch (const OutputFailed& failure) {
        writeStandardError("ombrix: cannot write to standard output: " + failure.reason + "\n");
        return 1;
    }
}
