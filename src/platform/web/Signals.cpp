// The page's stops: no signal reaches a page, and a replay's pause ends when the player stops
// the replay.
#include "platform/web/Web.h"

#include <algorithm>
#include <cstdlib>
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

namespace {

// A replay's pause, before each line it takes: cut short when the player stops the replay
// (Ctrl-C, or the page's control). The program then ends there as an interrupt ends it at a
// terminal (status 130), its last screen in view: with no signal to note, nothing is thrown,
// which the page's build could not catch.
EM_ASYNC_JS(void, pageReplayPause, (std::int32_t milliseconds), { await Module.ombrixRecords.pause(milliseconds); });
EM_JS(int, pageStopAsked, (), { return Module.ombrixRecords.stopAsked() ? 1 : 0; });
constexpr int interrupt = 2; // SIGINT, as Ctrl-C sends it on Linux

} // namespace

// No signal reaches a page: closing it ends the program with no word to it. The game in
// progress is kept at every wait for the player instead (keepGameAtWait).
void catchStopSignals() {}
int stopSignal() { return 0; }
[[noreturn]] void endBySignal(int signal) { std::_Exit(128 + signal); }

void pauseFor(std::int32_t milliseconds)
{
    pageReplayPause(std::max(milliseconds, 0));
    if (pageStopAsked() != 0)
        endBySignal(interrupt);
}
