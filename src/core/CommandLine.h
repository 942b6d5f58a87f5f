// The command line, in the usual style of Unix programs: `--seed 42` and `--seed=42` alike.
// With no arguments the program plays as it always has.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Console.h"

struct CommandLine {
    bool help = false;                 // --help, -h: the usage text instead of a game
    bool version = false;              // --version: the name and version instead of a game
    std::optional<std::uint64_t> seed; // --seed N: the random source's seed; otherwise the clock
    Glyphs glyphs = Glyphs::Automatic; // --glyphs=utf8|cp437
    bool plain = false;                // --plain: plain ASCII words, no clears, no pictures
    bool resume = false;               // --resume: the newest kept game instead of a new one
    std::string recordFile;            // --record FILE: the game written down as it is played
    std::string replayFile;            // --replay FILE: a recorded game played again
    std::int32_t speed = 1000;         // --speed N: a replay's pace in thousandths of the recorded one
    bool scores = false;               // --scores: the hall of fame instead of a game
    std::string watchFile;             // --watch FILE: a game followed as it is recorded elsewhere
    // The command that started the program (argv[0]): ./play from the source tree, a path, or
    // the name found on the PATH. The line that says where a stopped game was kept names it, as
    // do the hint after a refused command line and the line that says where a game placed.
    std::string startedAs = "ombrix";
    std::string usageError; // the one line (no line end) that refuses the command line; empty when it is sound
};

// Takes argv[0] as startedAs (when there is one) and reads the arguments after it. Any number
// of calls: the parser starts afresh each time.
// The first fault found (an unknown option, a missing or malformed value, an extra argument)
// fills usageError, with the hint to try startedAs --help, and the other fields are then
// meaningless.
CommandLine parseCommandLine(int argc, char* argv[]);

// The command that started the program, to be typed again: in double quotes when it holds a
// blank or a character that a shell takes for its own (a path with blanks, double-clicked on
// Windows), as a player would have to type it; its control characters made visible.
std::string commandToTypeAgain(std::string_view command);

// For --help or --version: writes its text to standard output and returns the exit status,
// 0, or 1 with a line on standard error when standard output cannot be written.
int showHelpOrVersion(const CommandLine& command);
