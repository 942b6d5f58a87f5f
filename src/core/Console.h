// The console dialogue: the only door to standard input and output.
//
// Game text is code page 437 with CR LF line ends. On a terminal its bytes above 127 are
// written as the matching UTF-8 glyphs; what the player typed is written back as typed, but
// for control characters, which a terminal gets in a visible form. Input is read in large
// blocks; output is collected and written whenever the program would wait for more input, so
// that a prompt is always seen first and a piped session costs few system calls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

// Thrown by every read once scripted input has ended, so that tests and benchmarks get control
// back; and at the end of a terminal's input (Ctrl-D) where games are kept, so that the game
// in progress is kept.
// The end of other input is no exception (a first throw costs a static binary millions of
// instructions): it ends the program at once through endAtEndOfInput.
struct InputEnded {
    bool atTerminal = false; // standard input is a terminal
};
// Thrown by a read, or by output that could not get out, once a stop signal has come.
struct StopRequested {
    int signal;
};
// Thrown when standard output cannot be written (closed, a full disk): nobody would see more.
struct OutputFailed {
    std::string reason;    // the system's words, made visible
    std::error_code error; // broken_pipe: the reader has gone
};

// The longest input line kept; the rest of a longer line is read and dropped, so that memory
// stays bounded whatever arrives.
inline constexpr std::size_t longestLine = 4096;

// How the game's box-drawing bytes reach the output.
enum class Glyphs {
    Automatic, // UTF-8 on a terminal, code page 437 otherwise
    Utf8,
    Cp437,
};

// Ports. The program talks to standard input and output; tests feed a script and capture
// the bytes. A scripted `terminal` behaves as a real one: UTF-8 glyphs, player text with its
// control characters made visible, and a clear as tall as its rows.
void useStandardStreams(Glyphs glyphs = Glyphs::Automatic);
void useScript(std::string input, bool terminal = false);
void scriptStopSignal(int signal);              // with a script: its end is this stop signal, not the end of input
void resizeScriptedTerminal(std::int32_t rows); // a scripted terminal starts with 25 rows
std::string takeOutput();
// Plain ASCII words for screen readers and braille displays: no clears, no pictures (the
// screens ask plainText() and say in words what their pictures show).
void usePlainText();
bool plainText();
// On a terminal with the controls for it, the game takes over the screen (TerminalFront.h); called
// once when the game starts.
void takeOverTerminal();
// Writes what is still pending and leaves the terminal as the game found it: the shell's screen
// back, with the last words not yet seen written on it. Every way out of the program calls it;
// a second call only writes what was written since. Never throws: a failure is returned.
std::error_code restoreTerminal(); // with a script: everything written since the last call
void discardOutput();              // with a script: drop what is written from now on (benchmarks)
void flushOutput();
// Input read ahead but not used goes back to standard input, for whatever program reads it next.
void giveBackUnusedInput();
// Every end of the program passes here once its status is known: input read ahead and not used
// goes back to standard input, and a stop signal that has come ends the program as the signal
// would. Otherwise the status comes back, for main to return.
int endProgram(int status);
// The real program's end of input, wherever it is read: a line end, the output written, the
// terminal given back and the end through endProgram, with status 0. (Scripted input throws
// InputEnded instead.) Output that fails here throws OutputFailed, as any other write would.
[[noreturn]] void endAtEndOfInput();

void write(std::string_view gameText);        // the game's own text, code page 437
void writeTyped(std::string_view playerText); // the player's words, never translated
// Outside text (a name, an argument) as a terminal may safely show it: control characters as
// `cat -v` writes them (^[, ^?, M-^[) and the invisible characters that hide or reorder text
// as <U+202E>; other printable UTF-8 stays as it is.
std::string visibleText(std::string_view text);
// Words from outside the game (a file's, a record's, the system's reason for a failure) into
// the game's output: always made visible, into a pipe too, since they may come from anyone.
void writeOutside(std::string_view outsideText);
// A line for standard error about the game's files (the hall of fame, a record), ending in a
// line end. While the game has a terminal's screen of its own, the line is held and said once
// restoreTerminal has given the shell its screen back, where it stays to be read; otherwise it
// is written at once.
void sayOnStandardError(std::string_view line);
// A failure said during a game that the exit status must tell too (a record that could no
// longer be written on): the program then ends with status 1 where it would end with 0.
void endWithFailure();
void writeNumber(std::int64_t value); // decimal, no padding
void endLine();
void writeLine(std::string_view gameText);
// The code page 437 bytes that the game's text uses, and the UTF-8 each becomes on a terminal.
struct Glyph {
    unsigned char cp437;
    std::string_view utf8;
};
inline constexpr std::array<Glyph, 7> cp437Glyphs{{
    {0xDA, "\u250C"}, // ┌
    {0xBF, "\u2510"}, // ┐
    {0xC0, "\u2514"}, // └
    {0xD9, "\u2518"}, // ┘
    {0xC2, "\u252C"}, // ┬
    {0xC3, "\u251C"}, // ├
    {0xA3, "\u00FA"}, // ú
}};

// A picture drawn anew at almost every turn (the room's view) is drawn straight into the output,
// in the output's own form, so that it is neither copied nor looked at again on its way out: its
// glyphs in UTF-8 where picturesInUtf8(), and its shape given, so that a terminal need not measure
// it. Each of its characters takes one column. Plain text has no pictures.
bool picturesInUtf8();
struct PictureShape {
    std::int32_t lineEnds = 0;  // its lines less one: the last is left open
    std::int32_t widest = 0;    // the columns of its widest line
    std::int32_t lastWidth = 0; // and of its last
};
// Where to draw it, with room for `most` bytes (at most 4 KiB); then its size and shape once drawn.
char* pictureRoom(std::size_t most);
void pictureDrawn(std::size_t size, PictureShape shape);

// What is written between these two is a picture (the room, the map, a banner), not words: on
// a terminal narrower than its lines they are cut at the right edge, never broken.
void beginPicture();
void endPicture();

// Reads one whole line without its line end (LF or CR LF): words (a name, a file's).
std::string readLine();
// A replay: from now on the lines come from `source` instead of standard input, after the
// output so far is written; its nothing is the end of the input. At a terminal each is shown
// as typed, since no terminal echoes it.
void takeLinesFrom(std::optional<std::string> (*source)());
// A record: from now on every line read is given to `note` as the game takes it.
void noteLinesRead(void (*note)(const std::string&));

// Waits for Enter; whatever was typed before it is dropped.
void waitForEnter();
// Skips blank and empty lines, reads a decimal integer and drops the rest of its line;
// nothing when the entry is not a whole number within the 32-bit range.
std::optional<std::int32_t> readNumber();
// The leading decimal integer of text, after blanks; nothing unless it fits 32 bits.
std::optional<std::int32_t> parseLeadingInteger(std::string_view text);

void blankLines(std::int32_t n);
void clearScreen();
void pressEnter();
// Reads the one-letter answer into game.choice. `letters` are the answers the screen offers,
// as capitals (a page gives a touch screen a key for each); any other is read as well.
void readChoice(std::string_view letters);
// Writes a question and reads the one-letter answer into game.choice.
char ask(std::string_view prompt, std::string_view letters);
inline constexpr std::string_view yesOrNo = "YN";
