// The platform on Windows (built with MinGW-w64). The standard streams are read and written
// as raw bytes, so the game's output is the same as on Linux byte for byte; a console is
// switched to UTF-8 and its typed text arrives as UTF-8, so that it acts as a POSIX terminal.
#define _CRT_RAND_S // rand_s, from the system's own random source: before any header
#include "platform/Platform.h"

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

// Names are UTF-8, as typed on a UTF-8 console or a Linux terminal. A name that is no UTF-8 is
// refused: converted, its bad bytes would all become U+FFFD, and different names one file.
std::optional<std::wstring> wideName(const std::string& name)
{
    const auto size = static_cast<int>(name.size());
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, nullptr, 0);
    if (length == 0 && size > 0)
        return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, wide.data(), length);
    return wide;
}

std::string utf8Name(const std::wstring& wide)
{
    const auto size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string name(static_cast<std::size_t>(std::max(length, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, name.data(), length, nullptr, nullptr);
    return name;
}

// CON, NUL, COM1 and the other device names stand for a device in every folder, with any
// extension (con.txt) and trailing blanks or dots; they may not open at all (CON without a
// console), so the name alone tells.
bool isDeviceName(const std::wstring& path)
{
    constexpr std::array<std::wstring_view, 7> devices{L"CON",    L"PRN",     L"AUX",   L"NUL",
                                                       L"CONIN$", L"CONOUT$", L"CLOCK$"};
    const std::size_t separator = path.find_last_of(L"/\\:");
    std::wstring base = path.substr(separator == std::wstring::npos ? 0 : separator + 1);
    base = base.substr(0, base.find(L'.'));
    while (!base.empty() && base.back() == L' ')
        base.pop_back();
    for (wchar_t& c : base)
        c = static_cast<wchar_t>(std::towupper(c));
    const bool numbered = base.size() == 4 && (base.starts_with(L"COM") || base.starts_with(L"LPT")) &&
                          base[3] >= L'1' && base[3] <= L'9';
    return numbered || std::ranges::find(devices, std::wstring_view(base)) != devices.end();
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
FileOutcome notUtf8() { return failure(errorOf(std::errc::invalid_argument)); }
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

// 16 hex digits no one can guess, for a kept game's name (RtlGenRandom, through rand_s).
std::string unguessableDigits()
{
    std::array<unsigned int, 2> words{};
    std::string digits;
    if (rand_s(&words[0]) != 0 || rand_s(&words[1]) != 0) { // never on a supported Windows
        for (const wchar_t digit : uniqueSuffix())
            digits += static_cast<char>(digit);
        return digits;
    }
    for (const unsigned int word : words)
        for (int shift = 28; shift >= 0; shift -= 4)
            digits += "0123456789abcdef"[(word >> shift) & 0xF];
    return digits;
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

// Stop events come on a thread of their own. It notes the event as the matching signal and
// cancels the main thread's wait for input, again and again until the main thread has seen
// it (it may not be waiting yet); never while a file is being written.
volatile LONG noted = 0;
volatile LONG seen = 0;
volatile LONG saving = 0;
HANDLE mainThread = nullptr;
HANDLE finished = nullptr; // set once the program is about to end: a closed window waits for it

struct SavingHeld {
    SavingHeld() { InterlockedExchange(&saving, 1); }
    SavingHeld(const SavingHeld&) = delete;
    SavingHeld& operator=(const SavingHeld&) = delete;
    ~SavingHeld() { InterlockedExchange(&saving, 0); }
};

BOOL WINAPI noteStop(DWORD event)
{
    int signal = 0;
    if (event == CTRL_C_EVENT)
        signal = SIGINT;
    else if (event == CTRL_BREAK_EVENT)
        signal = SIGBREAK;
    else if (event == CTRL_CLOSE_EVENT)
        signal = SIGTERM;
    if (signal == 0)
        return FALSE;
    InterlockedCompareExchange(&noted, signal, 0);
    for (int tries = 0; tries < 80 && seen == 0; ++tries) {
        if (saving == 0)
            CancelSynchronousIo(mainThread);
        Sleep(50);
    }
    // The system ends the program as soon as this returns from a closed window's event.
    if (event == CTRL_CLOSE_EVENT)
        WaitForSingleObject(finished, 4000);
    return TRUE;
}

// A cancelled read says nothing of why: the stop is given a moment to be noted.
bool stopHasCome()
{
    for (int tries = 0; tries < 20 && noted == 0; ++tries)
        Sleep(10);
    if (noted != 0)
        InterlockedExchange(&seen, 1);
    return noted != 0;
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

void catchStopSignals()
{
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(noteStop, TRUE); // called before the one that only restores the code page
}

int stopSignal() { return static_cast<int>(noted); }

void endBySignal(int)
{
    if (previousOutputPage != 0)
        restoreOutputPage();
    if (finished != nullptr)
        SetEvent(finished);
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT)); // what Ctrl-C gives a program on Windows
}

std::string keptGamesFolder()
{
    const char* local = std::getenv("LOCALAPPDATA"); // UTF-8, as the manifest asks
    return local == nullptr || *local == '\0' ? std::string() : std::string(local) + "\\Ombrix";
}

// Makes the folder and any missing folder above it.
static std::error_code makeFolders(const std::string& path)
{
    const std::optional<std::wstring> wide = wideName(path);
    if (!wide)
        return errorOf(std::errc::invalid_argument);
    for (std::size_t at = wide->find_first_of(L"/\\", 3);; at = wide->find_first_of(L"/\\", at + 1)) {
        const std::wstring folder = wide->substr(0, at);
        if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return lastError();
        if (at == std::wstring::npos)
            return {};
    }
}

// The player's own local application data, which the system keeps private, is taken as it is.
// The folder is held open without letting anyone rename or remove it, so that the names within
// it stay the ones looked at.
PrivateFolder openPrivateFolder(const std::string& path, bool make)
{
    PrivateFolder opened;
    if (make && (opened.error = makeFolders(path)))
        return opened;
    const std::optional<std::wstring> wide = wideName(path);
    if (!wide) {
        opened.error = errorOf(std::errc::invalid_argument);
        return opened;
    }
    const HANDLE folder = CreateFileW(wide->c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        opened.error = lastError();
        return opened;
    }
    opened.handle = reinterpret_cast<std::intptr_t>(folder);
    opened.path = path;
    return opened;
}

void closePrivateFolder(PrivateFolder& folder)
{
    if (folder.handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(std::exchange(folder.handle, -1)));
}

std::vector<std::string> privateFolderEntries(const PrivateFolder& folder)
{
    std::vector<std::string> names;
    const std::optional<std::wstring> wide = wideName(folder.path);
    if (folder.handle == -1 || !wide)
        return names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((*wide + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(utf8Name(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

std::string writeNewPrivateFile(const PrivateFolder& folder, std::string_view prefix, std::string_view suffix,
                                std::string_view text, std::error_code& error)
{
    const SavingHeld held;
    if (folder.handle == -1) {
        error = errorOf(std::errc::bad_file_descriptor);
        return {};
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = std::string(prefix) + unguessableDigits() + std::string(suffix);
        const std::optional<std::wstring> wide = wideName(folder.path + "\\" + name);
        if (!wide) {
            error = errorOf(std::errc::invalid_argument);
            return {};
        }
        Handle file(CreateFileW(wide->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid() && (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS))
            continue;
        if (!file.valid()) {
            error = lastError();
            return {};
        }
        if ((error = writeTemporary(file, text))) {
            DeleteFileW(wide->c_str()); // ours: made just now
            return {};
        }
        return name;
    }
    error = errorOf(std::errc::file_exists);
    return {};
}

namespace {

FileOutcome takenFile()
{
    FileOutcome taken;
    taken.taken = true;
    return taken;
}

// A claim is the file held open with no sharing at all: no one else opens it until it is closed,
// which the system does when the program ends, however it ends.
constexpr DWORD claimedAccess = GENERIC_READ | DELETE;

// The whole of an open file of at most `limit` bytes.
FileOutcome readWhole(HANDLE file, std::size_t limit, std::string& bytes)
{
    if (GetFileType(file) != FILE_TYPE_DISK)
        return notRegularFile();
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size))
        return failure(lastError());
    if (static_cast<std::uint64_t>(size.QuadPart) > limit)
        return tooLargeFile();
    // One byte past the limit tells a file that grew since.
    std::string content(limit + 1, '\0');
    std::size_t total = 0;
    while (total < content.size()) {
        DWORD got = 0;
        const auto room = static_cast<DWORD>(std::min<std::size_t>(content.size() - total, MAXDWORD));
        if (!ReadFile(file, content.data() + total, room, &got, nullptr))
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

} // namespace

FileOutcome readPrivateFile(const PrivateFolder& folder, const std::string& name, std::size_t limit, std::string& bytes)
{
    const std::optional<std::wstring> wide = wideName(folder.path + "\\" + name);
    if (folder.handle == -1 || !wide)
        return notUtf8();
    if (isFolder(*wide))
        return failure(errorOf(std::errc::is_a_directory));
    const Handle file(CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid())
        return GetLastError() == ERROR_SHARING_VIOLATION ? takenFile() : failure(lastError());
    return readWhole(file.handle, limit, bytes);
}

FileOutcome claimPrivateFile(const PrivateFolder& folder, const std::string& name, std::size_t limit,
                             std::string& bytes, std::intptr_t& claim)
{
    const std::optional<std::wstring> wide = wideName(folder.path + "\\" + name);
    if (folder.handle == -1 || !wide)
        return notUtf8();
    if (isFolder(*wide))
        return failure(errorOf(std::errc::is_a_directory));
    Handle file(
        CreateFileW(wide->c_str(), claimedAccess, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) {
        const DWORD why = GetLastError();
        return why == ERROR_SHARING_VIOLATION || why == ERROR_FILE_NOT_FOUND ? takenFile() : failure(lastError());
    }
    if (const FileOutcome read = readWhole(file.handle, limit, bytes); read.failed())
        return read;
    claim = reinterpret_cast<std::intptr_t>(std::exchange(file.handle, INVALID_HANDLE_VALUE));
    return {};
}

std::error_code removeClaimedFile(const PrivateFolder& /*folder*/, const std::string& /*name*/, std::intptr_t& claim)
{
    std::error_code error;
    FILE_DISPOSITION_INFO remove{};
    remove.DeleteFile = TRUE;
    if (claim == -1 ||
        !SetFileInformationByHandle(reinterpret_cast<HANDLE>(claim), FileDispositionInfo, &remove, sizeof remove))
        error = claim == -1 ? errorOf(std::errc::bad_file_descriptor) : lastError();
    releaseClaim(claim); // removed as it closes
    return error;
}

void releaseClaim(std::intptr_t& claim)
{
    if (claim != -1)
        CloseHandle(reinterpret_cast<HANDLE>(std::exchange(claim, -1)));
}

std::optional<LocalTime> localTime(std::int64_t seconds)
{
    const auto moment = static_cast<std::time_t>(seconds);
    const std::tm* local = std::localtime(&moment); // the main thread's alone
    if (local == nullptr || local->tm_year > std::numeric_limits<int>::max() - 1900)
        return std::nullopt;
    return LocalTime{local->tm_year + 1900, local->tm_mon + 1, local->tm_mday, local->tm_hour, local->tm_min};
}

void followTerminalSuspension(void (* /*leave*/)(), void (* /*retake*/)()) {}

std::error_code writeStandardOutput(std::string_view bytes)
{
    return writeAll(GetStdHandle(STD_OUTPUT_HANDLE), bytes) ? std::error_code{} : lastError();
}

std::error_code writeStandardOutputLast(std::string_view bytes) { return writeStandardOutput(bytes); }

void writeStandardError(std::string_view bytes) { writeAll(GetStdHandle(STD_ERROR_HANDLE), bytes); }

FileOutcome readRegularFile(const std::string& name, std::size_t limit, std::string& bytes)
{
    const std::optional<std::wstring> wide = wideName(name);
    if (!wide)
        return notUtf8();
    const std::wstring& path = *wide;
    if (isDeviceName(path))
        return notRegularFile();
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
    const std::optional<std::wstring> wide = wideName(name);
    if (!wide)
        return notUtf8();
    const std::wstring& target = *wide;
    if (isFolder(target))
        return failure(errorOf(std::errc::is_a_directory));
    if (isDeviceName(target) || isDevice(target)) // NUL, CON, COM1 and pipes: a save must not write to them
        return notRegularFile();
    const SavingHeld held;  // a stop signal must not cancel the writing of the file
    if (isReadOnly(target)) // the player's own protection, whatever a move over it would do
        return failure(errorOf(std::errc::permission_denied));
    std::wstring temporary;
    Handle file(createTemporary(folderPrefixOf(target), temporary));
    if (!file.valid()) {
        FileOutcome refused = failure(lastError());
        refused.inFolder = refused.error == std::errc::permission_denied;
        return refused;
    }
    std::error_code error = writeTemporary(file, text);
    if (!error && !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = lastError();
    if (error) {
        DeleteFileW(temporary.c_str());
        return failure(error);
    }
    return {};
}

namespace {

HANDLE recordFile = INVALID_HANDLE_VALUE; // the record being written, once createRecordFile has made it
HANDLE heldLock = INVALID_HANDLE_VALUE;   // the file whose lock lockFileIn holds

} // namespace

std::error_code createRecordFile(const std::string& name)
{
    const SavingHeld held;
    const std::optional<std::wstring> wide = wideName(name);
    if (!wide)
        return errorOf(std::errc::invalid_argument);
    if (isDeviceName(*wide))
        return errorOf(std::errc::invalid_argument);
    Handle file(CreateFileW(wide->c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return lastError();
    if (GetFileType(file.handle) != FILE_TYPE_DISK) // a record is a file to keep, not a stream
        return errorOf(std::errc::invalid_argument);
    recordFile = std::exchange(file.handle, INVALID_HANDLE_VALUE);
    return {};
}

std::error_code appendToRecordFile(std::string_view bytes)
{
    const SavingHeld held; // a piece is written whole, or not begun
    return writeAll(recordFile, bytes) ? std::error_code{} : lastError();
}

void pauseFor(std::int32_t milliseconds)
{
    const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(std::max(milliseconds, 0));
    for (ULONGLONG now = GetTickCount64(); now < until && noted == 0; now = GetTickCount64())
        Sleep(static_cast<DWORD>(std::min<ULONGLONG>(until - now, 50))); // short steps: Ctrl-C ends it soon
}

std::error_code lockFileIn(const std::string& folder, std::string_view name)
{
    if (const std::error_code error = makeFolders(folder))
        return error;
    const std::optional<std::wstring> wide = wideName(folder + "\\" + std::string(name));
    if (!wide)
        return errorOf(std::errc::invalid_argument);
    Handle file(CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return lastError();
    OVERLAPPED whole{};
    if (!LockFileEx(file.handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole)) // waits for another holder
        return lastError();
    heldLock = std::exchange(file.handle, INVALID_HANDLE_VALUE);
    return {};
}

void unlockFile()
{
    if (heldLock != INVALID_HANDLE_VALUE)
        CloseHandle(std::exchange(heldLock, INVALID_HANDLE_VALUE)); // closing lets the lock go
}

std::error_code renameFile(const std::string& from, const std::string& to)
{
    const std::optional<std::wstring> wideFrom = wideName(from);
    const std::optional<std::wstring> wideTo = wideName(to);
    if (!wideFrom || !wideTo)
        return errorOf(std::errc::invalid_argument);
    // Without MOVEFILE_REPLACE_EXISTING: a name that is taken stays as it is.
    return MoveFileExW(wideFrom->c_str(), wideTo->c_str(), MOVEFILE_WRITE_THROUGH) ? std::error_code{} : lastError();
}

// Its keyboard types every answer.
void awaitAnswer(Awaited /*kind*/, std::string_view /*letters*/) {}
