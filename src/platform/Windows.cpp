// The platform on Windows (built with MinGW-w64). The standard streams are read and written
// as raw bytes, so the game's output is the same as on Linux byte for byte; a console is
// switched to UTF-8 and its typed text arrives as UTF-8, so that it acts as a POSIX terminal.
#include "platform/Platform.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <utility>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

// The player reads a failure in the words Linux uses for it, whatever the C library of this
// Windows calls it ("Filename too long", "Not enough space").
struct Reason {
    std::errc code;
    const char* text;
};
constexpr std::array<Reason, 14> reasons{{
    {std::errc::no_such_file_or_directory, "No such file or directory"},
    {std::errc::permission_denied, "Permission denied"},
    {std::errc::is_a_directory, "Is a directory"},
    {std::errc::no_space_on_device, "No space left on device"},
    {std::errc::file_too_large, "File too large"},
    {std::errc::filename_too_long, "File name too long"},
    {std::errc::invalid_argument, "Invalid argument"},
    {std::errc::read_only_file_system, "Read-only file system"},
    {std::errc::not_enough_memory, "Cannot allocate memory"},
    {std::errc::too_many_files_open, "Too many open files"},
    {std::errc::cross_device_link, "Invalid cross-device link"},
    {std::errc::broken_pipe, "Broken pipe"},
    {std::errc::io_error, "Input/output error"},
    {std::errc::bad_file_descriptor, "Bad file descriptor"},
}};

// Windows' errors by their nearest POSIX counterpart; any other is an input/output error.
struct Translation {
    DWORD windows;
    std::errc code;
};
constexpr std::array<Translation, 24> translations{{
    {ERROR_FILE_NOT_FOUND, std::errc::no_such_file_or_directory},
    {ERROR_PATH_NOT_FOUND, std::errc::no_such_file_or_directory},
    {ERROR_INVALID_DRIVE, std::errc::no_such_file_or_directory},
    {ERROR_BAD_NETPATH, std::errc::no_such_file_or_directory},
    {ERROR_BAD_NET_NAME, std::errc::no_such_file_or_directory},
    {ERROR_ACCESS_DENIED, std::errc::permission_denied},
    {ERROR_SHARING_VIOLATION, std::errc::permission_denied},
    {ERROR_LOCK_VIOLATION, std::errc::permission_denied},
    {ERROR_DISK_FULL, std::errc::no_space_on_device},
    {ERROR_HANDLE_DISK_FULL, std::errc::no_space_on_device},
    {ERROR_FILE_TOO_LARGE, std::errc::file_too_large},
    {ERROR_FILENAME_EXCED_RANGE, std::errc::filename_too_long},
    {ERROR_INVALID_NAME, std::errc::invalid_argument},
    {ERROR_BAD_PATHNAME, std::errc::invalid_argument},
    {ERROR_WRITE_PROTECT, std::errc::read_only_file_system},
    {ERROR_NOT_ENOUGH_MEMORY, std::errc::not_enough_memory},
    {ERROR_OUTOFMEMORY, std::errc::not_enough_memory},
    {ERROR_TOO_MANY_OPEN_FILES, std::errc::too_many_files_open},
    {ERROR_NOT_SAME_DEVICE, std::errc::cross_device_link},
    {ERROR_BROKEN_PIPE, std::errc::broken_pipe},
    {ERROR_NO_DATA, std::errc::broken_pipe},                // the reader of a pipe has gone
    {ERROR_INVALID_HANDLE, std::errc::bad_file_descriptor}, // a closed standard stream
    {ERROR_INVALID_PARAMETER, std::errc::invalid_argument},
    {ERROR_INVALID_FUNCTION, std::errc::invalid_argument},
}};

constexpr bool everyCodeIsWorded()
{
    for (const Translation& translation : translations)
        if (std::none_of(reasons.begin(), reasons.end(),
                         [&translation](const Reason& reason) { return reason.code == translation.code; }))
            return false;
    return true;
}
static_assert(everyCodeIsWorded(), "every error the platform returns has its words in `reasons`");

// The error numbers are those of std::errc, so a failure compares equal to its std::errc
// value as one of the generic category would; only the wording is this file's own.
struct LinuxWording final : std::error_category {
    [[nodiscard]] const char* name() const noexcept override { return "linux-wording"; }
    [[nodiscard]] std::string message(int value) const override
    {
        for (const Reason& reason : reasons)
            if (static_cast<int>(reason.code) == value)
                return reason.text;
        return std::generic_category().message(value);
    }
    [[nodiscard]] std::error_condition default_error_condition(int value) const noexcept override
    {
        return {value, std::generic_category()};
    }
};
const LinuxWording linuxWording;

std::error_code errorOf(std::errc code) { return {static_cast<int>(code), linuxWording}; }

std::error_code lastError()
{
    const DWORD windows = GetLastError();
    for (const Translation& translation : translations)
        if (translation.windows == windows)
            return errorOf(translation.code);
    return errorOf(std::errc::io_error);
}

struct Handle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    explicit Handle(HANDLE opened) : handle(opened) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
    [[nodiscard]] bool valid() const { return handle != INVALID_HANDLE_VALUE; }
    // Closes now, so that a failure of the last write-back can be told.
    bool closeNow() { return CloseHandle(std::exchange(handle, INVALID_HANDLE_VALUE)) != 0; }
};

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

// Names are UTF-8, as typed on a UTF-8 console or a Linux terminal; a name that is no UTF-8
// is taken in the ANSI code page, as the C library would take it.
std::wstring wideName(const std::string& name)
{
    const auto size = static_cast<int>(name.size());
    UINT page = CP_UTF8;
    DWORD flags = MB_ERR_INVALID_CHARS;
    int length = MultiByteToWideChar(page, flags, name.data(), size, nullptr, 0);
    if (length == 0 && size > 0) {
        page = CP_ACP;
        flags = 0;
        length = MultiByteToWideChar(page, flags, name.data(), size, nullptr, 0);
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(page, flags, name.data(), size, wide.data(), length);
    return wide;
}

bool isFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool isReadOnly(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// Something that opens but is no disk file; a name that does not open is no device either.
bool isDevice(const std::wstring& path)
{
    const Handle opened(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return opened.valid() && GetFileType(opened.handle) != FILE_TYPE_DISK;
}

FileOutcome failure(std::error_code error) { return FileOutcome{error, false, false}; }
FileOutcome notRegularFile() { return FileOutcome{{}, true, false}; }
FileOutcome tooLargeFile() { return FileOutcome{{}, false, true}; }

// The folder part of a path with its last separator ("C:\games\", "saves/"), the drive of a
// drive-relative name ("C:"), or nothing for a name in the current folder.
std::wstring folderPrefixOf(const std::wstring& path)
{
    const std::size_t separator = path.find_last_of(L"/\\");
    if (separator != std::wstring::npos)
        return path.substr(0, separator + 1);
    return path.size() >= 2 && path[1] == L':' ? path.substr(0, 2) : std::wstring{};
}

// Not the game's random source: a save must not change the game's draws.
std::wstring uniqueSuffix()
{
    static unsigned counter = 0;
    LARGE_INTEGER ticks{};
    QueryPerformanceCounter(&ticks);
    const auto mixed = static_cast<unsigned long long>(ticks.QuadPart) * 0x9E3779B97F4A7C15ULL ^
                       (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^ ++counter;
    std::array<wchar_t, 17> digits{};
    for (std::size_t i = 0; i < 16; ++i)
        digits[i] = L"0123456789abcdef"[(mixed >> (60 - 4 * i)) & 0xF];
    return digits.data();
}

// A new file beside the target that no one else has, or an invalid handle and why.
HANDLE createTemporary(const std::wstring& folderPrefix, std::wstring& temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folderPrefix + L".ombrix-" + uniqueSuffix();
        const HANDLE file =
            CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE ||
            (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS))
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

std::error_code writeTemporary(Handle& file, std::string_view text)
{
    if (!writeAll(file.handle, text) || !FlushFileBuffers(file.handle))
        return lastError();
    return file.closeNow() ? std::error_code{} : lastError();
}

UINT previousOutputPage = 0;
void restoreOutputPage() { SetConsoleOutputCP(previousOutputPage); }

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
        DWORD count = 0;
        if (WaitForSingleObject(console, INFINITE) != WAIT_OBJECT_0 ||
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
    if (redrawAfterResize != nullptr)
        waitForKey(console);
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
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(input, &mode))
        return readConsole(input, buffer, size);
    DWORD got = 0;
    const auto room = static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD));
    // A pipe whose writer has closed it fails with ERROR_BROKEN_PIPE: the end of the input.
    if (!ReadFile(input, buffer, room, &got, nullptr))
        return 0;
    return got;
}

std::error_code writeStandardOutput(std::string_view bytes)
{
    return writeAll(GetStdHandle(STD_OUTPUT_HANDLE), bytes) ? std::error_code{} : lastError();
}

void writeStandardError(std::string_view bytes) { writeAll(GetStdHandle(STD_ERROR_HANDLE), bytes); }

FileOutcome readRegularFile(const std::string& name, std::size_t limit, std::string& bytes)
{
    const std::wstring path = wideName(name);
    // A folder cannot be opened as a file at all; looked at first, it is told as on Linux.
    if (isFolder(path))
        return failure(errorOf(std::errc::is_a_directory));
    const Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return failure(lastError());
    // Device names (NUL, CON, COM1, with any extension) and pipes open without waiting, and
    // are never read.
    if (GetFileType(file.handle) != FILE_TYPE_DISK)
        return notRegularFile();
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.handle, &size))
        return failure(lastError());
    if (static_cast<std::uint64_t>(size.QuadPart) > limit)
        return tooLargeFile();
    // One byte past the limit tells a file that grew since.
    std::string content(limit + 1, '\0');
    std::size_t total = 0;
    while (total < content.size()) {
        DWORD got = 0;
        const auto room = static_cast<DWORD>(std::min<std::size_t>(content.size() - total, MAXDWORD));
        if (!ReadFile(file.handle, content.data() + total, room, &got, nullptr))
            return failure(lastError());
        if (got == 0)
            break;
        total += got;
    }
    if (total > limit)
        return tooLargeFile();
    content.resize(total);
    bytes = std::move(content);
    return {};
}

FileOutcome replaceFile(const std::string& name, std::string_view text)
{
    const std::wstring target = wideName(name);
    if (isFolder(target))
        return failure(errorOf(std::errc::is_a_directory));
    if (isDevice(target)) // NUL, CON, COM1 and pipes: a save must not write to them
        return notRegularFile();
    if (isReadOnly(target)) // the player's own protection, whatever a move over it would do
        return failure(errorOf(std::errc::permission_denied));
    std::wstring temporary;
    Handle file(createTemporary(folderPrefixOf(target), temporary));
    if (!file.valid())
        return failure(lastError());
    std::error_code error = writeTemporary(file, text);
    if (!error && !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = lastError();
    if (error) {
        DeleteFileW(temporary.c_str());
        return failure(error);
    }
    return {};
}
