// The page's terminal (xterm.js, web/page.js): its size, its controls, its echo and its resizes.
#include "platform/web/Web.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

using namespace web;

namespace {

EM_JS(std::int32_t, pageTerminalRows, (), { return Module.ombrixRows(); });
EM_JS(std::int32_t, pageTerminalColumns, (), { return Module.ombrixColumns(); });

} // namespace

namespace web {

void (*redrawAfterResize)() = nullptr;

} // namespace web

std::int32_t terminalRows() { return pageTerminalRows(); }

// xterm.js knows the alternate screen and the clear as xterm writes them.
TerminalControls terminalControls() { return {"\x1b[?1049h", "\x1b[?1049l", "\x1b[H\x1b[2J"}; }

std::int32_t terminalColumns() { return pageTerminalColumns(); }

// The page echoes each line as it is typed (web/page.js).
bool typedLinesEchoed() { return true; }

// The page's terminal ends the wait for a line when it changes size (web/page.js).
void followTerminalResize(void (*redraw)()) { redrawAfterResize = redraw; }

// A page is never suspended.
void followTerminalSuspension(void (* /*leave*/)(), void (* /*retake*/)()) {}

// The page's terminal has no settings to put back.
void restoreTerminalSettings() { redrawAfterResize = nullptr; }
