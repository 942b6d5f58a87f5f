// What the Windows platform's files share: failures in Linux's words, an open handle, UTF-8
// names, and the stop noted by the console's handler. Private to src/platform/windows.
#pragma once

#include "platform/Platform.h"

#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace win {

std::error_code errorOf(std::errc code);
std::error_code lastError();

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

bool writeAll(HANDLE handle, std::string_view bytes);

// Names are UTF-8, as typed on a UTF-8 console or a Linux terminal. A name that is no UTF-8 is
// refused: converted, its bad bytes would all become U+FFFD, and different names one file.
std::optional<std::wstring> wideName(const std::string& name);
bool isDeviceName(const std::wstring& path);
bool isFolder(const std::wstring& path);

inline FileOutcome failure(std::error_code error) { return FileOutcome{error, false, false}; }
inline FileOutcome notUtf8() { return failure(errorOf(std::errc::invalid_argument)); }
inline FileOutcome notRegularFile() { return FileOutcome{{}, true, false}; }
inline FileOutcome tooLargeFile() { return FileOutcome{{}, false, true}; }
// The whole of an open file of at most `limit` bytes: a disk file only, never a device or a pipe.
FileOutcome readWhole(HANDLE file, std::size_t limit, std::string& bytes);

std::error_code writeTemporary(Handle& file, std::string_view text);
std::string unguessableDigits();

// Makes the folder and any missing folder above it.
std::error_code makeFolders(const std::string& path);

// The code page of the console's output as the game found it, put back when it ends.
extern UINT previousOutputPage;
void restoreOutputPage();

// Stop events come on a thread of their own. It notes the event as the matching signal and
// cancels the main thread's wait for input, again and again until the main thread has seen
// it (it may not be waiting yet); never while a file is being written.
extern volatile LONG noted;
extern volatile LONG seen;
extern volatile LONG saving;
struct SavingHeld {
    SavingHeld() { InterlockedIncrement(&saving); }
    SavingHeld(const SavingHeld&) = delete;
    SavingHeld& operator=(const SavingHeld&) = delete;
    ~SavingHeld() { InterlockedDecrement(&saving); } // a hold within another ends with the outer one
};

// A cancelled read says nothing of why: the stop is given a moment to be noted.
bool stopHasCome();

} // namespace win
