// The page's standard input, output and error: standard input is what the player types in the
// page's terminal, standard output and error go to that terminal. The program waits for a line
// through Asyncify, so the page never blocks.
#include "platform/web/Web.h"

#include <algorithm>
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

using namespace web;

namespace {

// The bytes typed and sent with Enter (at most `size`; the rest of a longer line waits for the
// next read), 0 at the end of the input, or resizedMark when the page's terminal has changed
// size, before any line typed: the screen is drawn anew first.
constexpr int resizedMark = -1;
EM_ASYNC_JS(int, waitForTyping, (char* buffer, int size), {
    const bytes = await Module.ombrixRead(size);
    if (!bytes) // null: the terminal was resized
        return -1;
    HEAPU8.set(bytes, buffer);
    return bytes.length;
});

EM_JS(void, showOutput, (const char* bytes, std::size_t size),
      { Module.ombrixWrite(HEAPU8.slice(bytes, bytes + size)); });

EM_JS(void, showError, (const char* bytes, std::size_t size),
      { Module.ombrixWriteError(HEAPU8.slice(bytes, bytes + size)); });

// The page's touch keys are those of the answer awaited (web/page.js): 0 Enter alone, 1 one of
// the letters, 2 a number, 3 words.
EM_JS(void, pageAwaits, (int kind, const char* letters, std::size_t size),
      { Module.ombrixAwaits(kind, UTF8ToString(letters, size)); });

} // namespace

void prepareStandardStreams() {}

// The page's terminal, which takes UTF-8 and shows the player's text as typed.
bool standardOutputIsTerminal() { return true; }
bool standardInputIsTerminal() { return true; }
// Its Ctrl-D only ends the game: the game in progress was kept at the wait, and the page removes
// it once the program has ended.
bool keepsGameAtEndOfInput() { return false; }

std::size_t readStandardInput(char* buffer, std::size_t size)
{
    keepGameAtWait();
    const int most = static_cast<int>(std::min<std::size_t>(size, 1 << 20));
    for (;;) {
        const int got = waitForTyping(buffer, most);
        if (got != resizedMark)
            return static_cast<std::size_t>(got);
        if (redrawAfterResize != nullptr)
            redrawAfterResize();
    }
}

// Typed lines cannot be handed back: they are lost, as a terminal's would be.
void giveBackInput(std::size_t /*unused*/) {}

std::error_code writeStandardOutput(std::string_view bytes)
{
    showOutput(bytes.data(), bytes.size());
    return {};
}

std::error_code writeStandardOutputLast(std::string_view bytes) { return writeStandardOutput(bytes); }

void writeStandardError(std::string_view bytes) { showError(bytes.data(), bytes.size()); }

void awaitAnswer(Awaited kind, std::string_view letters)
{
    pageAwaits(static_cast<int>(kind), letters.data(), letters.size());
}
