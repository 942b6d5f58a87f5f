// POSIX stop signals, suspension (Ctrl-Z) and terminal resizes: noted by their handlers,
// followed up where the program waits.
#include "platform/posix/Posix.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace posix;

namespace posix {

volatile std::sig_atomic_t noted = 0;
volatile std::sig_atomic_t wakeWriteEnd = -1;
int wakeReadEnd = -1;
sigset_t frontWaiting;

sigset_t stopSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : stopSignals)
        sigaddset(&set, signal);
    return set;
}

} // namespace posix

namespace {

extern "C" void noteStopSignal(int signal)
{
    noted = signal;
    if (const int fd = wakeWriteEnd; fd >= 0) {
        const int saved = errno;
        [[maybe_unused]] const ssize_t woken = ::write(fd, "", 1); // a full pipe wakes the wait as well
        errno = saved;
    }
}

} // namespace

namespace posix {

void (*redrawAfterResize)() = nullptr; // shared with the wait for input

} // namespace posix

namespace {

// Only noted here; the wait for input follows them up (a handler may do little else safely).
// SIGWINCH and SIGTSTP are blocked but in the wait for input, which lets them through, so that
// one just before the wait cannot slip past it.
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t suspended = 0;
void (*leaveBeforeSuspension)() = nullptr;
void (*retakeAfterSuspension)() = nullptr;
sigset_t maskBefore;                  // the signal mask as the game found it
struct sigaction suspensionBefore {}; // and what Ctrl-Z did

extern "C" void noteResize(int /*signal*/) { resized = 1; }
extern "C" void noteSuspension(int /*signal*/) { suspended = 1; }

sigset_t followedSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGWINCH);
    sigaddset(&set, SIGTSTP);
    return set;
}

void catchSignal(int signal, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: the wait for the player returns, and follows it up
    sigaction(signal, &action, nullptr);
}

// Ctrl-Z: the shell gets its screen back, then the program stops as the signal would stop it
// (the system does not stop an orphaned program, which then goes on at once); once continued
// (fg), it takes the screen again and draws it.
void suspend()
{
    if (leaveBeforeSuspension != nullptr)
        leaveBeforeSuspension();
    std::signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    sigset_t suspension;
    sigemptyset(&suspension);
    sigaddset(&suspension, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &suspension, nullptr); // stops here until continued
    sigprocmask(SIG_BLOCK, &suspension, nullptr);
    catchSignal(SIGTSTP, noteSuspension);
    if (retakeAfterSuspension != nullptr)
        retakeAfterSuspension();
}

} // namespace

namespace posix {

// Whether a resize or a suspension waits to be followed up.
bool followUpPending() { return (resized != 0 && redrawAfterResize != nullptr) || suspended != 0; }

void followUp()
{
    if (std::exchange(suspended, 0) != 0 && retakeAfterSuspension != nullptr)
        suspend();
    if (resized != 0 && redrawAfterResize != nullptr) {
        resized = 0;
        redrawAfterResize();
    }
}

} // namespace posix

void followTerminalResize(void (*redraw)())
{
    const sigset_t followed = followedSignals();
    sigprocmask(SIG_BLOCK, &followed, &maskBefore);
    redrawAfterResize = redraw;
    catchSignal(SIGWINCH, noteResize);
    // A wait for every line the player types: its mask is worked out once, and the stop signals
    // wake it through a pipe instead of being held around it (see readStandardInput).
    frontWaiting = maskBefore;
    for (const int signal : stopSignals)
        sigdelset(&frontWaiting, signal);
    sigdelset(&frontWaiting, SIGWINCH);
    sigdelset(&frontWaiting, SIGTSTP);
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeReadEnd = ends[0];
        wakeWriteEnd = ends[1];
    }
}

void followTerminalSuspension(void (*leave)(), void (*retake)())
{
    sigaction(SIGTSTP, nullptr, &suspensionBefore);
    if (suspensionBefore.sa_handler == SIG_IGN) // a shell without job control: Ctrl-Z does nothing
        return;
    leaveBeforeSuspension = leave;
    retakeAfterSuspension = retake;
    catchSignal(SIGTSTP, noteSuspension);
}

void restoreTerminalSettings()
{
    if (redrawAfterResize == nullptr)
        return;
    redrawAfterResize = nullptr;
    if (wakeReadEnd != -1) {
        // No longer known to a handler before its number can be given to another file.
        const int writeEnd = std::exchange(wakeWriteEnd, -1);
        close(writeEnd);
        close(std::exchange(wakeReadEnd, -1));
    }
    std::signal(SIGWINCH, SIG_DFL);
    if (retakeAfterSuspension != nullptr) {
        leaveBeforeSuspension = nullptr;
        retakeAfterSuspension = nullptr;
        sigaction(SIGTSTP, &suspensionBefore, nullptr);
    }
    sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
}

void catchStopSignals()
{
    for (const int signal : stopSignals) {
        struct sigaction was {};
        sigaction(signal, nullptr, &was);
        if (was.sa_handler == SIG_IGN) // nohup, or a shell's background job
            continue;
        struct sigaction catcher {};
        catcher.sa_handler = noteStopSignal;
        sigemptyset(&catcher.sa_mask);
        catcher.sa_flags = 0; // no SA_RESTART: a wait must end
        sigaction(signal, &catcher, nullptr);
    }
}

int stopSignal() { return noted; }

void endBySignal(int signal)
{
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    _exit(128 + signal); // not reached: the signal ends the program
}

void pauseFor(std::int32_t milliseconds)
{
    const StopSignalsHeld held;
    const sigset_t waiting = held.whileWaiting();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (noted == 0) {
        const auto left = until - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return;
        const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec wait{static_cast<time_t>(nanoseconds / 1000000000), static_cast<long>(nanoseconds % 1000000000)};
        ppoll(nullptr, 0, &wait, &waiting); // a stop signal ends it
    }
}
