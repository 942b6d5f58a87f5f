// The terminal front: how the console's bytes reach a terminal that has the controls for it.
// The game runs on a screen of its own (the shell's screen comes back at the end), a clear is
// the terminal's own, a screen taller than the terminal drops its empty spacer lines, and a
// change of size draws the screen again at once. What was written since the last clear is
// kept (bounded) for that. Where the terminal lacks a clear, none of this is used.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/Platform.h"

// Marks a clear inside the console's output. Game text never holds it, and on a terminal the
// player's text is written with its control characters made visible.
inline constexpr char clearMark = '\f';

// Starts the front when the terminal has a clear: enters its alternate screen, if it has one,
// and follows resizes and suspensions (Ctrl-Z). Returns whether the front runs.
bool startTerminalFront(const TerminalControls& controls);
// Writes console output, clears marked with clearMark, onto the terminal.
std::error_code showOnTerminal(std::string_view bytes);
// A line the player typed, as the terminal echoed it, becomes part of the screen.
void noteTypedLine(std::string_view line);
// Leaves the alternate screen and restores the terminal's settings, then writes `unseen` (what
// the player has not yet had the chance to read, after its last clear) on the shell's screen.
// Does nothing once the front has stopped.
std::error_code stopTerminalFront(std::string_view unseen);

// The rows that text takes on a terminal this many columns wide; the line the cursor ends on
// counts too.
std::int32_t rowsTaken(std::string_view screen, std::int32_t columns);
// The screen with as many of its empty lines left out, from the top, as it takes to fit the
// rows; a screen that does not fit even without them keeps them all but the ones it must lose.
std::string fitToRows(std::string_view screen, std::int32_t rows, std::int32_t columns);
