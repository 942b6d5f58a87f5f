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
    RecordOption,
    ReplayOption,
    SpeedOption,
    ScoresOption,
    WatchOption,
};

constexpr std::array<option, 12> longOptions{{
    {"help", no_argument, nullptr, HelpOption},
    {"version", no_argument, nullptr, VersionOption},
    {"seed", required_argument, nullptr, SeedOption},
    {"glyphs", required_argument, nullptr, GlyphsOption},
    {"plain", no_argument, nullptr, PlainOption},
    {"resume", no_argument, nullptr, ResumeOption},
    {"record", required_argument, nullptr, RecordOption},
    {"replay", required_argument, nullptr, ReplayOption},
    {"speed", required_argument, nullptr, SpeedOption},
    {"scores", no_argument, nullptr, ScoresOption},
    {"watch", required_argument, nullptr, WatchOption},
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
      --record=FILE   write the game into FILE as it is played, to be replayed
                      (kept games are then not offered: --resume plays one on);
                      a FILE that is not a record is left as it is
      --replay=FILE   play a recorded game again, with its pauses (2 s at most);
                      it reads and writes no other file
      --replay=LINK   the same for a game shared as a link from the web page
                      (the whole address, or its part from #record=), when no
                      file has that name
      --speed=N       the replay N times as fast (0.5 half as fast, 0 at once)
      --scores        show the hall of fame: the best games at a terminal
      --watch=FILE    follow the game being recorded into FILE, from its start
                      and as it is played, until it ends; waits for one to start

Exit status: 0 when the game ends, 1 when standard output cannot be written,
there is no kept game to resume, a record cannot be made or stops being
written, a watched game stops before its end, or the hall of fame cannot be
read, 2 when the command line is wrong or a record or link to replay, or a
record to watch, is refused; 129, 130, 131 or 143 when a hang-up, Ctrl-C,
Ctrl-\ or `kill` stops it, the game in progress kept first.
)";

constexpr std::string_view versionText = "ombrix " OMBRIX_VERSION "\n";

// Plain ASCII with LF line ends, as the shell's tools expect: the console passes it unchanged
// whatever the glyphs, since only bytes above 127 are translated.
constexpr bool isAscii(std::string_view text)
{
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
static_assert(isAscii(usageText) && isAscii(versionText));

// Without the hint for --help, which parseCommandLine adds naming the command as it was typed.
std::string refusal(const std::string& problem) { return "ombrix: " + problem; }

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

// A decimal number from 0 to 1000 with at most three decimals, in thousandths.
std::optional<std::int32_t> parseSpeed(std::string_view text)
{
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    const auto digitsOnly = [](std::string_view part) {
        return std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; });
    };
    if (whole.empty() || whole.size() > 4 || fraction.size() > 3 || !digitsOnly(whole) || !digitsOnly(fraction) ||
        (point != std::string_view::npos && fraction.empty()))
        return std::nullopt;
    std::int32_t thousandths = 0;
    for (const char c : whole)
        thousandths = thousandths * 10 + (c - '0');
    thousandths *= 1000;
    std::int32_t scale = 100;
    for (const char c : fraction) {
        thousandths += (c - '0') * scale;
        scale /= 10;
    }
    if (thousandths > 1000 * 1000)
        return std::nullopt;
    return thousandths;
}

void takeSpeed(CommandLine& command, std::string_view value)
{
    if (const std::optional<std::int32_t> speed = parseSpeed(value))
        command.speed = *speed;
    else
        command.usageError = refusal("invalid speed " + quoted(value) + " (a number from 0 to 1000, such as 2 or 0.5)");
}

void takeFile(std::string& file, CommandLine& command, std::string_view option, std::string_view value)
{
    if (value.empty())
        command.usageError = refusal("option '--" + std::string(option) + "' needs a file name");
    file = value;
}

// Options that cannot go together, once all are read.
void checkTogether(CommandLine& command, bool speedGiven)
{
    const bool replay = !command.replayFile.empty();
    if (replay && !command.recordFile.empty())
        command.usageError = refusal("--replay writes no file, so not with --record");
    else if (replay && (command.seed || command.resume))
        command.usageError = refusal("--replay plays its record's game, so not with --seed or --resume");
    else if (speedGiven && !replay)
        command.usageError = refusal("--speed is for --replay");
    else if (command.scores && (replay || !command.recordFile.empty() || command.seed || command.resume))
        command.usageError = refusal("--scores shows the hall of fame and plays no game");
    else if (!command.watchFile.empty() &&
             (replay || !command.recordFile.empty() || command.seed || command.resume || speedGiven || command.scores))
        command.usageError = refusal("--watch shows a game played elsewhere, so not with --record, --replay, "
                                     "--seed, --resume, --speed or --scores");
}

// The command line as parseCommandLine gives it, but for the hint after a refusal.
CommandLine readArguments(int argc, char* argv[])
{
    CommandLine command;
    if (argc > 0 && argv[0] != nullptr && argv[0][0] != '\0')
        command.startedAs = argv[0];
    if (argc < 2) // argc is 0 when a program was started with no argv[0] at all
        return command;
    optind = 0; // a full restart, in glibc and in the BSD code of MinGW-w64 alike
    opterr = 0; // the one line of refusal is ours
    bool speedGiven = false;
    while (command.usageError.empty()) {
        // With '+' nothing is reordered, so optind names the word being read, also inside "-hx".
        const int at = std::max(optind, 1);
        const std::string_view word = at < argc ? argv[at] : "";
        const int code = getopt_long(argc, argv, shortOptions, longOptions.data(), nullptr);
        switch (code) {
        case -1:
            if (optind < argc)
                command.usageError = refusal("unexpected argument " + quoted(argv[optind]));
            else
                checkTogether(command, speedGiven);
            return command;
        case HelpOption: command.help = true; break;
        case VersionOption: command.version = true; break;
        case SeedOption: takeSeed(command, optarg); break;
        case GlyphsOption: takeGlyphs(command, optarg); break;
        case PlainOption: command.plain = true; break;
        case ResumeOption: command.resume = true; break;
        case RecordOption: takeFile(command.recordFile, command, "record", optarg); break;
        case ReplayOption: takeFile(command.replayFile, command, "replay", optarg); break;
        case SpeedOption:
            takeSpeed(command, optarg);
            speedGiven = true;
            break;
        case ScoresOption: command.scores = true; break;
        case WatchOption: takeFile(command.watchFile, command, "watch", optarg); break;
        default: command.usageError = refusal(describeFault(code, word)); break;
        }
    }
    return command;
}

} // namespace

std::string commandToTypeAgain(std::string_view command)
{
    constexpr std::string_view plainCharacters = "./_-+,:@%\\";
    const bool plain = std::ranges::all_of(command, [plainCharacters](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
               byte >= 0x80 || plainCharacters.find(c) != std::string_view::npos;
    });
    const std::string shown = visibleText(command.empty() ? "ombrix" : command);
    return plain ? shown : '"' + shown + '"';
}

CommandLine parseCommandLine(int argc, char* argv[])
{
    CommandLine command = readArguments(argc, argv);
    if (!command.usageError.empty())
        command.usageError += "; try '" + commandToTypeAgain(command.startedAs) + " --help'";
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
