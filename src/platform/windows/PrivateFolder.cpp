// Windows private folder: the kept games' folder held open, the private files in it, their
// claims, locks, replacements and new names (the record of a game is in Files.cpp).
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

std::string utf8Name(const std::wstring& wide)
{
    const auto size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string name(static_cast<std::size_t>(std::max(length, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, name.data(), length, nullptr, nullptr);
    return name;
}

// The platform's records keep a handle as an integer, as they keep a POSIX descriptor.
HANDLE handleOf(std::intptr_t kept)
{
    return reinterpret_cast<HANDLE>(kept); // NOLINT(performance-no-int-to-ptr): it was a handle
}

} // namespace

std::string keptGamesFolder()
{
    const char* local = std::getenv("LOCALAPPDATA"); // UTF-8, as the manifest asks
    return local == nullptr || *local == '\0' ? std::string() : std::string(local) + "\\Ombrix";
}

namespace win {

std::error_code makeFolders(const std::string& path)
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

} // namespace win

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
        CloseHandle(handleOf(std::exchange(folder.handle, -1)));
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
    // Removed through the claim itself, never by name: a file that took the name since is not
    // touched (and none can take it while the claim, which shares nothing, is held).
    std::error_code error;
    FILE_DISPOSITION_INFO remove{};
    remove.DeleteFile = TRUE;
    if (claim == -1 || !SetFileInformationByHandle(handleOf(claim), FileDispositionInfo, &remove, sizeof remove))
        error = claim == -1 ? errorOf(std::errc::bad_file_descriptor) : lastError();
    releaseClaim(claim); // removed as it closes
    return error;
}

void releaseClaim(std::intptr_t& claim)
{
    if (claim != -1)
        CloseHandle(handleOf(std::exchange(claim, -1)));
}

namespace {

HANDLE heldLock = INVALID_HANDLE_VALUE;  // the file whose lock lockPrivateFile holds
constexpr std::int32_t lockRetryMs = 50; // between two tries at a lock another program holds

} // namespace

std::error_code lockPrivateFile(const PrivateFolder& folder, std::string_view name, std::int32_t patience)
{
    const std::optional<std::wstring> wide = wideName(folder.path + "\\" + std::string(name));
    if (folder.handle == -1 || !wide)
        return errorOf(std::errc::invalid_argument);
    Handle file(CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid())
        return lastError();
    // Never a waiting LockFileEx: a holder that never lets go would keep Ctrl-C from ending the game.
    const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(std::max(patience, 0));
    for (;;) {
        OVERLAPPED whole{};
        if (LockFileEx(file.handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole))
            break;
        if (const DWORD why = GetLastError(); why != ERROR_LOCK_VIOLATION && why != ERROR_IO_PENDING)
            return lastError();
        if (stopSignal() != 0)
            return errorOf(std::errc::interrupted);
        if (GetTickCount64() >= until)
            return errorOf(std::errc::timed_out);
        pauseFor(lockRetryMs);
    }
    heldLock = std::exchange(file.handle, INVALID_HANDLE_VALUE);
    return {};
}

void unlockFile()
{
    if (heldLock != INVALID_HANDLE_VALUE)
        CloseHandle(std::exchange(heldLock, INVALID_HANDLE_VALUE)); // closing lets the lock go
}

std::error_code replacePrivateFile(const PrivateFolder& folder, std::string_view name, std::string_view text)
{
    const SavingHeld held; // the new file is in place, or it is gone
    std::error_code error;
    const std::string written = writeNewPrivateFile(folder, ".ombrix-", "", text, error);
    if (written.empty())
        return error;
    const std::optional<std::wstring> from = wideName(folder.path + "\\" + written);
    const std::optional<std::wstring> to = wideName(folder.path + "\\" + std::string(name));
    if (!from || !to)
        return errorOf(std::errc::invalid_argument);
    if (!MoveFileExW(from->c_str(), to->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = lastError();
        DeleteFileW(from->c_str()); // ours: made just now
    }
    return error;
}

std::error_code renamePrivateFile(const PrivateFolder& folder, std::string_view from, std::string_view to)
{
    const std::optional<std::wstring> wideFrom = wideName(folder.path + "\\" + std::string(from));
    const std::optional<std::wstring> wideTo = wideName(folder.path + "\\" + std::string(to));
    if (folder.handle == -1 || !wideFrom || !wideTo)
        return errorOf(std::errc::invalid_argument);
    // Without MOVEFILE_REPLACE_EXISTING: a name that is taken stays as it is.
    return MoveFileExW(wideFrom->c_str(), wideTo->c_str(), MOVEFILE_WRITE_THROUGH) ? std::error_code{} : lastError();
}
