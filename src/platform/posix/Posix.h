// What the POSIX platform's files share: the system's error, an open file's descriptor, and
// the stop signals held while a file is written or input awaited. Private to src/platform/posix.
#pragma once

#include "platform/Platform.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace posix {

inline std::error_code lastError() { return {errno, std::generic_category()}; }

// The stop signals: the handler only notes which came; the program acts on it when it next
// waits for input, or at once when it is waiting.
inline constexpr std::array<int, 4> stopSignals{SIGHUP, SIGTERM, SIGINT, SIGQUIT};
extern volatile std::sig_atomic_t noted; // the stop signal that came, or 0

sigset_t stopSignalSet();

// Stop signals wait while one is alive: a signal noted between a look at `noted` and the start
// of a wait would otherwise be slept through, and one during a save would leave a half-made
// file behind.
struct StopSignalsHeld {
    sigset_t before{};
    StopSignalsHeld()
    {
        const sigset_t set = stopSignalSet();
        sigprocmask(SIG_BLOCK, &set, &before);
    }
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;
    ~StopSignalsHeld() { sigprocmask(SIG_SETMASK, &before, nullptr); }
    // The mask for the wait itself: the stop signals come through, nothing else changes.
    [[nodiscard]] sigset_t whileWaiting() const
    {
        sigset_t mask = before;
        for (const int signal : stopSignals)
            sigdelset(&mask, signal);
        return mask;
    }
};

// Output that cannot get out must not keep a stop signal waiting forever (a reader that never
// reads), so the game's own output gives up once one has come, and its last words after one
// give up after a short while (WriteDeadline).
enum class OnStop { GiveUp, GoOn, GiveUpLater };

bool writeAll(int fd, std::string_view bytes, OnStop onStop = OnStop::GoOn);

struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int opened) : fd(opened) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(fd, other.fd);
        return *this;
    }
    ~Descriptor()
    {
        if (fd != -1)
            close(fd);
    }
    // Closes now, so that a failure of the last write-back can be told.
    bool closeNow() { return close(std::exchange(fd, -1)) == 0; }
};

inline FileOutcome failure(std::error_code error)
{
    return FileOutcome{.error = error, .notRegular = false, .tooLarge = false};
}
inline FileOutcome failure(std::errc error) { return failure(std::make_error_code(error)); }
inline FileOutcome notRegularFile() { return FileOutcome{.error = {}, .notRegular = true, .tooLarge = false}; }

// The whole of an open regular file of at most `limit` bytes.
FileOutcome readWhole(int fd, const struct stat& info, std::size_t limit, std::string& bytes);

// 16 hex digits no one can guess (for a new file's name in a shared folder).
std::string unguessableDigits();

// Resizes and suspensions, noted by their handlers and followed up in the wait for input.
extern void (*redrawAfterResize)();
// While resizes are followed: a pipe into which the stop signals' handler writes a byte, so
// that one that comes just before the wait ends it at once (-1: none), and the mask for that
// wait, which lets the stop signals, resizes and Ctrl-Z through.
extern volatile std::sig_atomic_t wakeWriteEnd;
extern int wakeReadEnd;
extern sigset_t frontWaiting;
bool followUpPending();
void followUp();

// The local time in the zone that a TZ of `zoneSetting` names (nullptr: TZ unset), read anew;
// localTime reads the player's zone once, when it first shows a time.
std::optional<LocalTime> localTimeIn(const char* zoneSetting, std::int64_t seconds);

} // namespace posix
