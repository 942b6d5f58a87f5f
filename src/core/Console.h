// The console dialogue: the only door to standard input and output.
//
// Game text is code page 437 with CR LF line ends. On a terminal its bytes above 127 are
// written as the matching UTF-8 glyphs; what the player typed is always written back as typed.
// Output is buffered and flushed before every read, so that prompts are seen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Thrown by every read once the input has ended; the program then stops at once.
struct InputEnded {};

// Ports. The program talks to standard input and output; tests feed a script and capture
// the bytes. `terminal` chooses the UTF-8 glyphs as a real terminal would get them.
void useStandardStreams();
void useScript(std::string input, bool terminal = false);
std::string takeOutput(); // with a script: everything written since the last call
void discardOutput();     // with a script: drop what is written from now on (benchmarks)
void flushOutput();

void write(std::string_view gameText);        // the game's own text, code page 437
void writeTyped(std::string_view playerText); // the player's words, never translated
void writeNumber(std::int64_t value);         // decimal, no padding
void endLine();
void writeLine(std::string_view gameText);

// Reads one whole line without its line end (LF or CR LF).
std::string readLine();
// Skips blank and empty lines, reads a decimal integer and drops the rest of its line;
// nothing when the entry is not a whole number within the 32-bit range.
std::optional<std::int32_t> readNumber();
// The leading decimal integer of text, after blanks; nothing unless it fits 32 bits.
std::optional<std::int32_t> parseLeadingInteger(std::string_view text);

void blankLines(std::int32_t n);
void clearScreen();
void pressEnter();
void readChoice();
// Writes a question and reads the one-letter answer into game.choice.
char ask(std::string_view prompt);
