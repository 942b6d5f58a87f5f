// Windows failures, told in the words Linux uses for them.
#include "platform/windows/Windows.h"

#include "platform/LinuxWording.h"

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

// Windows' errors by their nearest POSIX counterpart; any other is an input/output error.
struct Translation {
    DWORD windows;
    // Callers act on this as well as show it: replaceFile sets inFolder when creating its
    // temporary file gives permission_denied, so moving a row to another code changes more than
    // the wording.
    std::errc code;
};
// The size is written out: a row more than 24 does not compile, while a row fewer leaves a zeroed
// pair at the end, so it changes with the rows.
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

// Runs at compile time over the table's rows alone; the io_error that lastError falls back on is
// not among them.
constexpr bool everyCodeIsWorded()
{
    return std::ranges::all_of(
        translations, [](const Translation& translation) { return linux_wording::isWorded(translation.code); });
}
static_assert(everyCodeIsWorded(), "every error the platform returns has its words in linux_wording::reasons");
} // namespace

namespace win {

// For failures found without a failing Windows call, such as a folder where a file was wanted.
std::error_code errorOf(std::errc code) { return linuxWordedError(code); }

// Call it straight after the call that failed: a later one, even a clean-up, may overwrite the
// thread's error. replacePrivateFile therefore takes it before DeleteFileW.
std::error_code lastError()
{
    const DWORD windows = GetLastError();
    for (const Translation& translation : translations)
        if (translation.windows == windows)
            return errorOf(translation.code);
    // ERROR_FILE_EXISTS has no row, so replaceFile reports io_error when all 100 temporary names
    // were taken. An error of 0 ends here too.
    return errorOf(std::errc::io_error);
}

} // namespace win
