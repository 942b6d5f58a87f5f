// Windows console and standard streams (MinGW-w64). The standard streams are read and written
// as raw bytes, so the game's output is the same as on Linux byte for byte; a console is
// switched to UTF-8 and its typed text arrives as UTF-8, so that it acts as a POSIX terminal.
// Also the console's size, modes, controls and resizes.
#include "platform/windows/Windows.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cwctype>
#include <fcntl.h>
#include <io.h>
#include <limits>
#include <optional>
#include <utility>

using namespace win;

namespace win {

bool writeAll(HANDLE handle, std::string_view bytes)
{
    while (!bytes.empty()) {
        DWORD written = 0;
        const auto size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), MAXDWORD));
        if (!WriteFile(handle, bytes.data(), size, &written, nullptr))
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

UINT previousOutputPage = 0;
void restoreOutputPage() { SetConsoleOutputCP(previousOutputPage); }

} // namespace win

namespace {

// Ctrl-C, Ctrl-Break and a closed window end the program without atexit: the console gets its
// code page back here too. Returning FALSE lets the system end the program as it would.
BOOL WINAPI restoreOnInterrupt(DWORD)
{
    restoreOutputPage();
    return FALSE;
}

// The console's modes as the game found them, put back when it ends.
struct ConsoleModes {
    bool outputChanged = false;
    DWORD output = 0;
    bool inputChanged = false;
    DWORD input = 0;
};
ConsoleModes foundModes;
void (*redrawAfterResize)() = nullptr;

// Waits until a key is pressed, following every change of the console's size on the way; the
// other events of the console (focus, menus, the mouse) are dropped. Once a key is there the
// line is read as usual, and a resize while it is typed waits until it is done.
void waitForKey(HANDLE console)
{
    std::array<INPUT_RECORD, 64> events{};
    for (;;) {
        // A stop cannot cancel this wait as it cancels a read: it is looked for between waits.
        const DWORD waited = WaitForSingleObject(console, 100);
        if (noted != 0)
            return;
        if (waited == WAIT_TIMEOUT)
            continue;
        DWORD count = 0;
        if (waited != WAIT_OBJECT_0 ||
            !PeekConsoleInputW(console, events.data(), static_cast<DWORD>(events.size()), &count) || count == 0)
            return;
        const INPUT_RECORD* const first = events.data();
        if (std::any_of(first, first + count, [](const INPUT_RECORD& event) { return event.EventType == KEY_EVENT; }))
            return;
        if (!ReadConsoleInputW(console, events.data(), count, &count))
            return;
        if (std::any_of(first, first + count,
                        [](const INPUT_RECORD& event) { return event.EventType == WINDOW_BUFFER_SIZE_EVENT; }))
            redrawAfterResize();
    }
}

// A console hands typed text over as UTF-16 and gets it here as UTF-8, as a POSIX terminal
// would; reading it as bytes in code page UTF-8 loses every letter beyond ASCII on many
// Windows versions. Ctrl-Z first on a line ends the input, as it does for other programs.
std::size_t readConsole(HANDLE console, char* buffer, std::size_t size)
{
    if (redrawAfterResize != nullptr) {
        waitForKey(console);
        if (noted != 0)
            return 0;
    }
    std::array<wchar_t, 1024> typed{};
    const auto room = static_cast<DWORD>(std::min(typed.size(), size / 3)); // 3 UTF-8 bytes at most per unit
    DWORD got = 0;
    if (!ReadConsoleW(console, typed.data(), room, &got, nullptr) || got == 0 || typed[0] == L'\x1A')
        return 0;
    const int length = WideCharToMultiByte(CP_UTF8, 0, typed.data(), static_cast<int>(got), buffer,
                                           static_cast<int>(size), nullptr, nullptr);
    return length > 0 ? static_cast<std::size_t>(length) : 0;
}

} // namespace

void prepareStandardStreams()
{
    // The game writes through the handles, never through the C library's streams; these are
    // made binary all the same, so that nothing written through them gains a CR either.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    if (standardOutputIsTerminal()) {
        previousOutputPage = GetConsoleOutputCP();
        SetConsoleOutputCP(CP_UTF8);
        std::atexit(restoreOutputPage);
        SetConsoleCtrlHandler(restoreOnInterrupt, TRUE);
    }
}

bool standardOutputIsTerminal()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

std::int32_t terminalRows()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
        return 0;
    return info.srWindow.Bottom - info.srWindow.Top + 1;
}

std::int32_t terminalColumns()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
        return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

// Virtual-terminal processing (Windows 10 and later) gives a console the controls of a
// terminal; an older console has none, and keeps the empty-line clears.
TerminalControls terminalControls()
{
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(output, &mode))
        return {};
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) {
        if (!SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
            return {};
        foundModes.outputChanged = true;
        foundModes.output = mode;
    }
    return {"\x1b[?1049h", "\x1b[?1049l", "\x1b[H\x1b[2J"};
}

bool typedLinesEchoed()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) && (mode & ENABLE_ECHO_INPUT) != 0;
}

// A console reports a change of its size as an input event, once asked to.
void followTerminalResize(void (*redraw)())
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(input, &mode) || !SetConsoleMode(input, mode | ENABLE_WINDOW_INPUT))
        return;
    if (!foundModes.inputChanged) {
        foundModes.inputChanged = true;
        foundModes.input = mode;
    }
    redrawAfterResize = redraw;
}

void restoreTerminalSettings()
{
    redrawAfterResize = nullptr;
    if (std::exchange(foundModes.inputChanged, false))
        SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), foundModes.input);
    if (std::exchange(foundModes.outputChanged, false))
        SetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), foundModes.output);
}

std::size_t readStandardInput(char* buffer, std::size_t size)
{
    if (noted != 0) {
        InterlockedExchange(&seen, 1);
        return 0;
    }
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(input, &mode)) {
        const std::size_t got = readConsole(input, buffer, size);
        if (got == 0 && GetLastError() == ERROR_OPERATION_ABORTED)
            stopHasCome();
        return noted != 0 ? 0 : got;
    }
    DWORD got = 0;
    const auto room = static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD));
    // A pipe whose writer has closed it fails with ERROR_BROKEN_PIPE: the end of the input.
    if (!ReadFile(input, buffer, room, &got, nullptr)) {
        if (GetLastError() == ERROR_OPERATION_ABORTED)
            stopHasCome();
        return 0;
    }
    return got;
}

bool standardInputIsTerminal()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool keepsGameAtEndOfInput() { return standardInputIsTerminal(); }

void giveBackInput(std::size_t unused)
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (unused == 0 || GetFileType(input) != FILE_TYPE_DISK)
        return;
    LARGE_INTEGER back{};
    back.QuadPart = -static_cast<LONGLONG>(unused);
    SetFilePointerEx(input, back, nullptr, FILE_CURRENT);
}

void followTerminalSuspension(void (* /*leave*/)(), void (* /*retake*/)()) {}

std::error_code writeStandardOutput(std::string_view bytes)
{
    return writeAll(GetStdHandle(STD_OUTPUT_HANDLE), bytes) ? std::error_code{} : lastError();
}

std::error_code writeStandardOutputLast(std::string_view bytes) { return writeStandardOutput(bytes); }

void writeStandardError(std::string_view bytes) { writeAll(GetStdHandle(STD_ERROR_HANDLE), bytes); }

// Its keyboard types every answer.
void awaitAnswer(Awaited /*kind*/, std::string_view /*letters*/) {}
