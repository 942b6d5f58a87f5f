// The terminal front: how the console's bytes reach a terminal that has the controls for it.
// The game runs on a screen of its own (the shell's screen comes back at the end), a clear is
// the terminal's own, lines are broken between words to the terminal's width (pictures are cut
// at its right edge instead), a screen taller than the terminal drops its empty spacer lines,
// and a change of size draws the screen again at once. What was written since the last clear
// is kept (bounded) for that. Where the terminal lacks a clear, none of this is used.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "core/Console.h"
#include "platform/Platform.h"

// Marks inside the console's output. Game text never holds them, and on a terminal the
// player's text is written with its control characters made visible.
inline constexpr char clearMark = '\f';
inline constexpr char pictureStart = '\x0E'; // the lines up to pictureEnd are a picture
inline constexpr char pictureEnd = '\x0F';

// Starts the front when the terminal has a clear: enters its alternate screen, if it has one,
// and follows resizes and suspensions (Ctrl-Z). Returns whether the front runs.
bool startTerminalFront(const TerminalControls& controls);
// A picture of known shape (pictureDrawn) within the console's output: bytes [start, start + size).
struct ShapedPicture {
    std::size_t start = 0;
    std::size_t size = 0; // 0: none
    PictureShape shape;
};
// Writes console output, clears marked with clearMark, onto the terminal. A picture whose shape
// is given is not looked at again when it fits as it stands; where the last clear ends may be
// given too (0: there is none), or else it is looked for.
std::error_code showOnTerminal(std::string_view bytes, ShapedPicture picture = {},
                               std::size_t afterLastClear = std::string_view::npos);
// A line the player typed, as the terminal echoed it, becomes part of the screen.
void noteTypedLine(std::string_view line);
// Leaves the alternate screen and restores the terminal's settings, then writes `unseen` (what
// the player has not yet had the chance to read, after its last clear) on the shell's screen.
// Does nothing once the front has stopped.
std::error_code stopTerminalFront(std::string_view unseen);

// Where text shown on a terminal leaves the cursor.
struct ShownPlace {
    std::int32_t column = 0; // columns filled on the cursor's row, at most the terminal's width
    std::int32_t rows = 1;   // rows taken, the cursor's included
    bool inPicture = false;  // between pictureStart and pictureEnd
};
// Appends `text` to `shown` as it is to stand on a terminal `columns` wide (0: unknown, no
// limit), going on from `place`: a line too long breaks at the last blank that fits (the
// blanks there are left out), a word longer than a whole row breaks where the row ends, and a
// picture's line is cut at the right edge. Columns are counted as the terminal counts them: a
// wide character takes two, a combining mark none. Marks other than line ends are left out.
void wrapText(std::string_view text, std::int32_t columns, ShownPlace& place, std::string& shown);
// The rows that text takes on a terminal this many columns wide, once wrapped; the line the
// cursor ends on counts too.
std::int32_t rowsTaken(std::string_view screen, std::int32_t columns);
// The screen wrapped to the columns, with as many of its empty lines left out, from the top,
// as it takes to fit the rows; a screen that does not fit even without them keeps them all but
// the ones it must lose.
std::string fitToRows(std::string_view screen, std::int32_t rows, std::int32_t columns);
