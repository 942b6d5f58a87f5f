// Windows files: UTF-8 names, reading a regular file, replacing one through a temporary
// file, the record of a game made so too and written as it goes, renaming, and the local time.
#define _CRT_RAND_S // NOLINT(bugprone-reserved-identifier): the C runtime's switch for rand_s, the system's own random
                    // source; before any header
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

namespace {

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

HANDLE recordFile = INVALID_HANDLE_VALUE; // the record being written, held without sharing its writing or removal
LONGLONG recordSize = 0;                  // the size of its whole pieces

// Whether `path` is the file of the record being written.
bool isOurRecord(const std::wstring& path)
{
    if (recordFile == INVALID_HANDLE_VALUE)
        return false;
    // Asking for no access at all, it opens whatever sharing the record's handle allows.
    const Handle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION one{};
    BY_HANDLE_FILE_INFORMATION other{};
    return file.valid() && GetFileInformationByHandle(file.handle, &one) &&
           GetFileInformationByHandle(recordFile, &other) && one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
           one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
}

// An existing file that a record may replace: one of its kind (or empty) that no game holds.
// Opened without sharing its writing, which a game recording into it has.
FileOutcome mayRecordOver(const std::wstring& target, std::string_view kind)
{
    const Handle old(CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!old.valid()) {
        if (GetLastError() != ERROR_SHARING_VIOLATION)
            return failure(lastError());
        FileOutcome refused;
        refused.recording = true;
        return refused;
    }
    std::string start(kind.size(), '\0');
    DWORD got = 0;
    if (!ReadFile(old.handle, start.data(), static_cast<DWORD>(start.size()), &got, nullptr))
        return failure(lastError());
    start.resize(got);
    if (!start.empty() && start != kind) {
        FileOutcome refused;
        refused.otherKind = true;
        return refused;
    }
    return {};
}

} // namespace

namespace win {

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

// 16 hex digits no one can guess, for a kept game's name (RtlGenRandom, through rand_s).
std::string unguessableDigits()
{
    std::array<unsigned int, 2> words{};
    std::string digits;
    if (rand_s(words.data()) != 0 || rand_s(&words[1]) != 0) { // never on a supported Windows
        for (const wchar_t digit : uniqueSuffix())
            digits += static_cast<char>(digit);
        return digits;
    }
    for (const unsigned int word : words)
        for (int shift = 28; shift >= 0; shift -= 4)
            digits += "0123456789abcdef"[(word >> shift) & 0xF];
    return digits;
}

std::error_code writeTemporary(Handle& file, std::string_view text)
{
    if (!writeAll(file.handle, text) || !FlushFileBuffers(file.handle))
        return lastError();
    return file.closeNow() ? std::error_code{} : lastError();
}

// The whole of an open file of at most `limit` bytes: a disk file only. Device names (NUL,
// CON, COM1, with any extension) and pipes open without waiting, and are never read.
FileOutcome readWhole(HANDLE file, std::size_t limit, std::string& bytes)
{
    if (GetFileType(file) != FILE_TYPE_DISK)
        return notRegularFile();
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size))
        return failure(lastError());
    if (static_cast<std::uint64_t>(size.QuadPart) > limit)
        return tooLargeFile();
    // Room for what the file holds and one byte more, which tells a file that grew since; more
    // only as it grows, and never more than one byte past the limit.
    std::string content(static_cast<std::size_t>(size.QuadPart) + 1, '\0');
    std::size_t total = 0;
    for (;;) {
        if (total == content.size()) {
            if (total > limit)
                return tooLargeFile();
            content.resize(std::min(total * 2, limit + 1));
        }
        DWORD got = 0;
        const auto room = static_cast<DWORD>(std::min<std::size_t>(content.size() - total, MAXDWORD));
        if (!ReadFile(file, content.data() + total, room, &got, nullptr))
            return failure(lastError());
        if (got == 0)
            break;
        total += got;
    }
    content.resize(total);
    bytes = std::move(content);
    return {};
}

} // namespace win

std::optional<LocalTime> localTime(std::int64_t seconds)
{
    const auto moment = static_cast<std::time_t>(seconds);
    const std::tm* local = std::localtime(&moment); // the main thread's alone
    if (local == nullptr || local->tm_year > std::numeric_limits<int>::max() - 1900)
        return std::nullopt;
    return LocalTime{local->tm_year + 1900, local->tm_mon + 1, local->tm_mday, local->tm_hour, local->tm_min};
}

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
    return readWhole(file.handle, limit, bytes);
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
    if (isOurRecord(target)) {
        FileOutcome refused;
        refused.recording = true;
        return refused;
    }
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

FileOutcome createRecordFile(const std::string& name, std::string_view kind, std::string_view header)
{
    const std::optional<std::wstring> wide = wideName(name);
    if (!wide)
        return notUtf8();
    const std::wstring& target = *wide;
    if (isFolder(target))
        return failure(errorOf(std::errc::is_a_directory));
    if (isDeviceName(target) || isDevice(target)) // a record is a file to keep, not a stream
        return notRegularFile();
    const SavingHeld held; // the new record is in place, or it is gone
    const bool exists = GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (exists && isReadOnly(target))
        return failure(errorOf(std::errc::permission_denied));
    if (const FileOutcome checked = exists ? mayRecordOver(target, kind) : FileOutcome{}; checked.failed())
        return checked;
    std::wstring temporary;
    Handle file(createTemporary(folderPrefixOf(target), temporary));
    if (!file.valid())
        return failure(lastError());
    std::error_code error = writeTemporary(file, header);
    // Without MOVEFILE_REPLACE_EXISTING when the name was free: one that another took meanwhile stays.
    if (!error && !MoveFileExW(temporary.c_str(), target.c_str(),
                               (exists ? MOVEFILE_REPLACE_EXISTING : 0) | MOVEFILE_WRITE_THROUGH))
        error = lastError();
    if (error) {
        DeleteFileW(temporary.c_str());
        return failure(error);
    }
    // Held without sharing its writing or removal: no other game records into it, and no save
    // replaces it.
    Handle record(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!record.valid() || !GetFileSizeEx(record.handle, &size))
        return failure(lastError());
    if (size.QuadPart != static_cast<LONGLONG>(header.size())) { // replaced since the move, by another game
        FileOutcome refused;
        refused.recording = true;
        return refused;
    }
    if (!SetFilePointerEx(record.handle, size, nullptr, FILE_BEGIN))
        return failure(lastError());
    recordFile = std::exchange(record.handle, INVALID_HANDLE_VALUE);
    recordSize = size.QuadPart;
    return {};
}

std::error_code appendToRecordFile(std::string_view bytes)
{
    const SavingHeld held; // a piece is written whole, or not begun
    if (writeAll(recordFile, bytes)) {
        recordSize += static_cast<LONGLONG>(bytes.size());
        return {};
    }
    const std::error_code error = lastError();
    // A piece cut short would make the whole record unreadable: back to the last whole one.
    LARGE_INTEGER whole{};
    whole.QuadPart = recordSize;
    if (!SetFilePointerEx(recordFile, whole, nullptr, FILE_BEGIN) || !SetEndOfFile(recordFile)) {
        // the reason that counts is the write's
    }
    return error;
}
