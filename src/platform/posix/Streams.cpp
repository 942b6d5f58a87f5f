// POSIX standard input, output and error: reading what the player types, and writes that
// give way to a stop signal.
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

namespace {

// After a stop signal the program's last words must not wait for a terminal that no longer
// reads (Ctrl-S, a frozen window): each such write gives up after a short while, cut short by
// a timer's SIGALRM.
volatile std::sig_atomic_t timedOut = 0;

extern "C" void noteTimeout(int /*signal*/) { timedOut = 1; }

struct WriteDeadline {
    struct sigaction before {};
    WriteDeadline()
    {
        timedOut = 0;
        struct sigaction action {};
        action.sa_handler = noteTimeout;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no SA_RESTART: the write returns
        sigaction(SIGALRM, &action, &before);
        itimerval once{};
        once.it_value.tv_sec = 1;
        setitimer(ITIMER_REAL, &once, nullptr);
    }
    WriteDeadline(const WriteDeadline&) = delete;
    WriteDeadline& operator=(const WriteDeadline&) = delete;
    ~WriteDeadline()
    {
        const itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &before, nullptr);
    }
};

// A terminal stopped by Ctrl-S would hold the last words until they give up, and the player
// would be left on the game's screen without the line saying where the game is kept: after a
// stop signal the output flows again first (as Ctrl-Q would let it).
void letOutputFlow(int fd)
{
    if (isatty(fd) != 1 || tcgetpgrp(fd) != getpgrp()) // a background job would be stopped for it
        return;
    // Linux restarts with TCOON only the output that TCOOFF stopped, not Ctrl-S's: stopped
    // that way first (which changes nothing when it is stopped already), it then starts.
    tcflow(fd, TCOOFF);
    tcflow(fd, TCOON);
}

// A closed standard stream would hand its number to the next file opened, and the game's
// output would land in a saved game. /dev/null opened read-only in its place makes every
// write to it fail, so a closed output is still noticed.
void occupyIfClosed(int fd, int flags)
{
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
        const int opened = open("/dev/null", flags);
        if (opened != -1 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

// Another program may leave a stream it shares with us non-blocking: then it is waited for,
// as a blocking stream would be, rather than taken for failed or ended.
bool mustRetry(int fd, short event)
{
    if (errno == EINTR)
        return true;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
        return false;
    pollfd ready{fd, event, 0};
    return poll(&ready, 1, -1) >= 0 || errno == EINTR;
}

} // namespace

namespace posix {

bool writeAll(int fd, std::string_view bytes, OnStop onStop)
{
    while (!bytes.empty()) {
        if ((onStop == OnStop::GiveUp && noted != 0) || (onStop == OnStop::GiveUpLater && timedOut != 0)) {
            errno = onStop == OnStop::GiveUp ? EINTR : ETIMEDOUT;
            return false;
        }
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && mustRetry(fd, POLLOUT))
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace posix

void prepareStandardStreams()
{
    occupyIfClosed(STDIN_FILENO, O_RDONLY);
    occupyIfClosed(STDOUT_FILENO, O_RDONLY);
    occupyIfClosed(STDERR_FILENO, O_WRONLY);
    std::signal(SIGXFSZ, SIG_IGN); // past `ulimit -f` a write fails with EFBIG instead
    // A reader gone (`ombrix | less` quit) fails the write with EPIPE instead, as any output
    // that cannot be written: the game in progress is kept and the program says so.
    std::signal(SIGPIPE, SIG_IGN);
}

bool standardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool standardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool keepsGameAtEndOfInput() { return standardInputIsTerminal(); }

namespace {

// The wait while the terminal's resizes are followed, at every line the player types: nothing is
// blocked or unblocked around it. A stop signal that comes after the look at `noted` has written
// into the pipe, which ends the wait at once.
std::size_t readTypedInput(char* buffer, std::size_t size)
{
    for (;;) {
        if (noted != 0)
            return 0;
        if (followUpPending()) {
            followUp();
            continue;
        }
        std::array<pollfd, 2> ready{{{STDIN_FILENO, POLLIN, 0}, {wakeReadEnd, POLLIN, 0}}};
        if (ppoll(ready.data(), ready.size(), nullptr, &frontWaiting) < 0) {
            if (errno == EINTR)
                continue;
            return 0;
        }
        if (ready[1].revents != 0) {
            std::array<char, 64> woken{};
            while (read(wakeReadEnd, woken.data(), woken.size()) > 0) {
            }
            continue;
        }
        const ssize_t got = read(STDIN_FILENO, buffer, size);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        return got < 0 ? 0 : static_cast<std::size_t>(got);
    }
}

} // namespace

std::size_t readStandardInput(char* buffer, std::size_t size)
{
    if (wakeReadEnd != -1)
        return readTypedInput(buffer, size);
    const StopSignalsHeld held;
    sigset_t waiting = held.whileWaiting();
    if (redrawAfterResize != nullptr) {
        sigdelset(&waiting, SIGWINCH);
        sigdelset(&waiting, SIGTSTP);
    }
    for (;;) {
        if (noted != 0)
            return 0;
        if (followUpPending()) {
            // Stop signals come through while the screen is drawn: a terminal that does not
            // read must not keep them out.
            sigprocmask(SIG_SETMASK, &held.before, nullptr);
            followUp();
            const sigset_t stops = stopSignalSet();
            sigprocmask(SIG_BLOCK, &stops, nullptr);
            continue;
        }
        // Stop signals and resizes come through only here, where the program waits, and end
        // the wait. A stream that another program left non-blocking is waited for here too.
        pollfd ready{STDIN_FILENO, POLLIN, 0};
        if (ppoll(&ready, 1, nullptr, &waiting) < 0) {
            if (errno == EINTR)
                continue;
            return 0;
        }
        const ssize_t got = read(STDIN_FILENO, buffer, size);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        return got < 0 ? 0 : static_cast<std::size_t>(got);
    }
}

void giveBackInput(std::size_t unused)
{
    if (unused > 0)
        lseek(STDIN_FILENO, -static_cast<off_t>(unused), SEEK_CUR); // fails on a pipe or terminal: nothing to do
}

std::error_code writeStandardOutput(std::string_view bytes)
{
    return writeAll(STDOUT_FILENO, bytes, OnStop::GiveUp) ? std::error_code{} : lastError();
}

std::error_code writeStandardOutputLast(std::string_view bytes)
{
    std::optional<WriteDeadline> deadline;
    if (noted != 0) {
        letOutputFlow(STDOUT_FILENO);
        deadline.emplace();
    }
    return writeAll(STDOUT_FILENO, bytes, deadline ? OnStop::GiveUpLater : OnStop::GoOn) ? std::error_code{}
                                                                                         : lastError();
}

void writeStandardError(std::string_view bytes)
{
    std::optional<WriteDeadline> deadline;
    if (noted != 0) {
        letOutputFlow(STDERR_FILENO);
        deadline.emplace();
    }
    writeAll(STDERR_FILENO, bytes, deadline ? OnStop::GiveUpLater : OnStop::GoOn);
}

// Its keyboard types every answer.
void awaitAnswer(Awaited /*kind*/, std::string_view /*letters*/) {}
