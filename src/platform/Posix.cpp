// The platform on POSIX systems (Linux, the BSDs, macOS).
#include "platform/Platform.h"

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

#include <term.h> // ncurses' terminfo (libtinfo): last, for the macros it defines

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

// The stop signals: the handler only notes which came; the program acts on it when it next
// waits for input, or at once when it is waiting.
constexpr std::array<int, 4> stopSignals{SIGHUP, SIGTERM, SIGINT, SIGQUIT};
volatile std::sig_atomic_t noted = 0;

extern "C" void noteStopSignal(int signal) { noted = signal; }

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

sigset_t stopSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : stopSignals)
        sigaddset(&set, signal);
    return set;
}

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

// Output that cannot get out must not keep a stop signal waiting forever (a reader that never
// reads), so the game's own output gives up once one has come, and its last words after one
// give up after a short while (WriteDeadline).
enum class OnStop { GiveUp, GoOn, GiveUpLater };

bool writeAll(int fd, std::string_view bytes, OnStop onStop = OnStop::GoOn)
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

FileOutcome failure(std::error_code error)
{
    return FileOutcome{.error = error, .notRegular = false, .tooLarge = false};
}
FileOutcome failure(std::errc error) { return failure(std::make_error_code(error)); }
FileOutcome notRegularFile() { return FileOutcome{.error = {}, .notRegular = true, .tooLarge = false}; }
FileOutcome tooLargeFile() { return FileOutcome{.error = {}, .notRegular = false, .tooLarge = true}; }

// A folder held open and a name in it. Everything a save does happens relative to the folder,
// so that a name the system takes is never made too long by the temporary file's, and the
// folder cannot be swapped for another between two steps.
struct Place {
    Descriptor folder;
    std::string name;
};

// The folder part of `path` opened (its links followed by the kernel, with the kernel's own
// protections), relative to `base`, and the last part kept as the name.
std::error_code openPlace(int base, std::string_view path, Place& place)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string_view::npos ? "."
                               : slash == 0                    ? "/"
                                                               : std::string(path.substr(0, slash));
    place.name = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
    int fd = openat(base, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#ifdef O_PATH
    if (fd == -1 && errno == EACCES) // a folder that may be written but not listed
        fd = openat(base, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
    if (fd == -1)
        return lastError();
    place.folder = Descriptor(fd);
    return place.name.empty() ? std::make_error_code(std::errc::is_a_directory) : std::error_code{};
}

bool inOurGroups(gid_t group)
{
    if (group == getegid())
        return true;
    std::array<gid_t, 256> groups{};
    const int count = getgroups(static_cast<int>(groups.size()), groups.data());
    for (int i = 0; i < count; ++i)
        if (groups[static_cast<std::size_t>(i)] == group)
            return true;
    return false;
}

// The kernel's rule for protected symbolic links (fs.protected_symlinks): in a sticky folder
// that anyone may write, such as /tmp, a link is followed only by its owner or when the
// folder's owner made it. The game follows links itself, so it applies the rule itself.
bool plantedByAnother(int folder, const struct stat& link)
{
    struct stat where {};
    if (fstat(folder, &where) != 0)
        return true;
    const bool shared = (where.st_mode & S_ISVTX) != 0 && (where.st_mode & S_IWOTH) != 0;
    return shared && link.st_uid != geteuid() && link.st_uid != where.st_uid;
}

// Moves `place` along the chain of symbolic links its name may be, to the file the chain ends
// in, existing or not; as many links as the kernel follows (40), and no more.
std::error_code followLinks(Place& place)
{
    constexpr int mostLinks = 40;
    for (int hops = 0;; ++hops) {
        struct stat link {};
        if (fstatat(place.folder.fd, place.name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? std::error_code{} : lastError();
        if (!S_ISLNK(link.st_mode))
            return {};
        if (hops == mostLinks)
            return std::make_error_code(std::errc::too_many_symbolic_link_levels);
        if (plantedByAnother(place.folder.fd, link))
            return std::make_error_code(std::errc::permission_denied);
        std::array<char, PATH_MAX> target{};
        const ssize_t length = readlinkat(place.folder.fd, place.name.c_str(), target.data(), target.size());
        if (length < 0)
            return lastError();
        if (static_cast<std::size_t>(length) == target.size())
            return std::make_error_code(std::errc::filename_too_long);
        Place next;
        const std::string_view path(target.data(), static_cast<std::size_t>(length));
        if (const std::error_code error = openPlace(path.starts_with('/') ? AT_FDCWD : place.folder.fd, path, next))
            return error;
        place = std::move(next);
    }
}

// Read-only is read-only for root too, whom the system would let write anything: the file's
// own write permission counts as well as what the system allows.
bool mayReplace(const Place& place, const struct stat& file)
{
    if ((file.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return false;
    if (geteuid() == 0)
        return true;
    const mode_t bit = file.st_uid == geteuid() ? S_IWUSR : inOurGroups(file.st_gid) ? S_IWGRP : S_IWOTH;
    return (file.st_mode & bit) != 0 && faccessat(place.folder.fd, place.name.c_str(), W_OK, AT_EACCESS) == 0;
}

// 16 hex digits no one can guess, so that another user of a shared folder cannot take a name
// first. Not the game's random source: a save must not change the game's draws.
std::string unguessableDigits()
{
    std::array<unsigned char, 8> bytes{};
    if (getrandom(bytes.data(), bytes.size(), GRND_NONBLOCK) != static_cast<ssize_t>(bytes.size())) {
        // No kernel randomness yet: the clock's nanoseconds, which at least change at each try.
        static unsigned long long tries = 0;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const auto mixed =
            (static_cast<unsigned long long>(getpid()) << 32 ^ ++tries ^ static_cast<unsigned long long>(now.tv_nsec) ^
             static_cast<unsigned long long>(now.tv_sec) << 20) *
            0x9E3779B97F4A7C15ULL;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(mixed >> (8 * i));
    }
    std::string digits;
    for (const unsigned char byte : bytes) {
        digits += "0123456789abcdef"[byte >> 4];
        digits += "0123456789abcdef"[byte & 0xF];
    }
    return digits;
}

std::string unguessableName() { return ".ombrix-" + unguessableDigits(); }

std::error_code createTemporary(const Place& place, Descriptor& file, std::string& temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = unguessableName();
        file.fd =
            openat(place.folder.fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file.fd != -1 || errno != EEXIST)
            return file.fd == -1 ? lastError() : std::error_code{};
    }
    return std::make_error_code(std::errc::file_exists);
}

// The environment's value of `name`, or empty.
std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// A replaced file keeps its permissions, and its owner and group where the system lets us
// give them (a group of ours; anything for root); a new one gets the permissions of any file
// the player creates.
std::error_code takeOverFrom(const struct stat* old, int fd)
{
    if (old == nullptr) {
        const mode_t mask = umask(0);
        umask(mask);
        return fchmod(fd, 0666 & ~mask) == 0 ? std::error_code{} : lastError();
    }
    if (fchown(fd, old->st_uid, old->st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), old->st_gid) != 0) {
        // not ours to give: the new file stays ours, as an editor's copy would
    }
    return fchmod(fd, old->st_mode & 07777) == 0 ? std::error_code{} : lastError();
}

std::error_code writeTemporary(Descriptor& file, std::string_view text, const struct stat* old)
{
    if (const std::error_code error = takeOverFrom(old, file.fd))
        return error;
    if (!writeAll(file.fd, text) || fsync(file.fd) != 0)
        return lastError();
    return file.closeNow() ? std::error_code{} : lastError();
}

// As ssh treats ~/.ssh: the player's own, and no one else may write in it.
FolderTrust trustOf(const struct stat& folder)
{
    if (folder.st_uid != geteuid())
        return FolderTrust::NotOwned;
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 ? FolderTrust::OthersMayWrite : FolderTrust::Private;
}

// Only noted here; the wait for input follows them up (a handler may do little else safely).
// SIGWINCH and SIGTSTP are blocked but in the wait for input, which lets them through, so that
// one just before the wait cannot slip past it.
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t suspended = 0;
void (*redrawAfterResize)() = nullptr;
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

// A terminfo string with its padding worked out, as the terminal wants it written.
std::string collected;
int collect(int byte)
{
    collected.push_back(static_cast<char>(byte));
    return byte;
}

std::string capability(const char* name)
{
    const char* value = tigetstr(name);
    // Absent gives nullptr, a name that is no string capability (char*)-1.
    if (value == nullptr || reinterpret_cast<std::intptr_t>(value) == -1)
        return {};
    collected.clear();
    tputs(value, 1, collect);
    return std::exchange(collected, {});
}

} // namespace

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

std::int32_t terminalRows()
{
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_row;
}

std::int32_t terminalColumns()
{
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

TerminalControls terminalControls()
{
    int status = 0;
    // TERM unset or unknown: setupterm says so in status and writes nothing.
    if (!standardOutputIsTerminal() || setupterm(nullptr, STDOUT_FILENO, &status) != 0)
        return {};
    TerminalControls controls;
    controls.clear = capability("clear");
    if (controls.clear.empty()) {
        const std::string home = capability("home");
        const std::string erase = capability("ed");
        if (!home.empty() && !erase.empty())
            controls.clear = home + erase;
    }
    controls.enterAlternateScreen = capability("smcup");
    controls.leaveAlternateScreen = capability("rmcup");
    if (controls.enterAlternateScreen.empty() || controls.leaveAlternateScreen.empty()) {
        controls.enterAlternateScreen.clear();
        controls.leaveAlternateScreen.clear();
    }
    return controls;
}

bool typedLinesEchoed()
{
    termios mode{};
    return tcgetattr(STDIN_FILENO, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
}

void followTerminalResize(void (*redraw)())
{
    const sigset_t followed = followedSignals();
    sigprocmask(SIG_BLOCK, &followed, &maskBefore);
    redrawAfterResize = redraw;
    catchSignal(SIGWINCH, noteResize);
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
    std::signal(SIGWINCH, SIG_DFL);
    if (retakeAfterSuspension != nullptr) {
        leaveBeforeSuspension = nullptr;
        retakeAfterSuspension = nullptr;
        sigaction(SIGTSTP, &suspensionBefore, nullptr);
    }
    sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
}

std::size_t readStandardInput(char* buffer, std::size_t size)
{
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

std::string keptGamesFolder()
{
    // A relative XDG_STATE_HOME is to be ignored, as the XDG base directory rules say.
    const std::string state = environment("XDG_STATE_HOME");
    if (state.starts_with('/'))
        return state + "/ombrix";
    // A relative HOME would put them wherever the game was started.
    const std::string home = environment("HOME");
    return home.starts_with('/') ? home + "/.local/state/ombrix" : std::string();
}

namespace {

// Only the player or root may put a link or a folder on the way to the player's private files:
// anyone else could point it at a folder of theirs, or at one of the player's they must not reach.
bool madeByPlayerOrRoot(const struct stat& entry) { return entry.st_uid == geteuid() || entry.st_uid == 0; }

// The parts of a path, last first, so that the next is at the back.
void pushParts(std::string_view path, std::vector<std::string>& parts)
{
    std::vector<std::string> ahead;
    for (std::size_t at = 0; at <= path.size();) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at)
            ahead.emplace_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    parts.insert(parts.end(), ahead.rbegin(), ahead.rend());
}

PrivateFolder refusedFolder(FolderTrust trust, std::error_code error = {})
{
    PrivateFolder refused;
    refused.trust = trust;
    refused.error = error;
    return refused;
}

// The file `name` of the folder, opened without following a link; a regular file only.
FileOutcome openPrivateFile(const PrivateFolder& folder, const std::string& name, int flags, Descriptor& file,
                            struct stat& info)
{
    if (folder.handle < 0)
        return failure(std::errc::bad_file_descriptor);
    const int at = static_cast<int>(folder.handle);
    // Looked at before opening, so that a pipe or a device is never opened at all.
    if (fstatat(at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return failure(lastError());
    if (!S_ISREG(info.st_mode))
        return notRegularFile();
    file = Descriptor(openat(at, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd == -1 || fstat(file.fd, &info) != 0)
        return failure(lastError());
    if (!S_ISREG(info.st_mode))
        return notRegularFile();
    return {};
}

// A claim is a write lock on the whole file, which the system lets go when the program ends,
// however it ends. An open file description's own lock where there is one, so that no other
// opening of the file by this program lets it go.
#ifdef F_OFD_SETLK
constexpr int setLock = F_OFD_SETLK;
constexpr int getLock = F_OFD_GETLK;
#else
constexpr int setLock = F_SETLK;
constexpr int getLock = F_GETLK;
#endif

struct flock wholeFile(short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

bool claimedElsewhere(int fd)
{
    struct flock lock = wholeFile(F_WRLCK);
    return fcntl(fd, getLock, &lock) == 0 && lock.l_type != F_UNLCK;
}

FileOutcome takenFile()
{
    FileOutcome taken;
    taken.taken = true;
    return taken;
}

// The whole of an open regular file of at most `limit` bytes.
FileOutcome readWhole(int fd, const struct stat& info, std::size_t limit, std::string& bytes)
{
    if (static_cast<std::uint64_t>(info.st_size) > limit)
        return tooLargeFile();
    // One byte past the limit tells a file that grew since.
    std::string content(limit + 1, '\0');
    std::size_t total = 0;
    while (total < content.size()) {
        const ssize_t got = read(fd, content.data() + total, content.size() - total);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failure(lastError());
        if (got == 0)
            break;
        total += static_cast<std::size_t>(got);
    }
    if (total > limit)
        return tooLargeFile();
    content.resize(total);
    bytes = std::move(content);
    return {};
}

} // namespace

PrivateFolder openPrivateFolder(const std::string& path, bool make)
{
    if (!path.starts_with('/'))
        return refusedFolder(FolderTrust::Private, std::make_error_code(std::errc::invalid_argument));
    Descriptor at(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (at.fd == -1)
        return refusedFolder(FolderTrust::Private, lastError());
    std::vector<std::string> parts;
    pushParts(path, parts);
    constexpr int mostLinks = 40; // as many as the kernel follows
    int links = 0;
    while (!parts.empty()) {
        const std::string part = std::move(parts.back());
        parts.pop_back();
        if (part == ".")
            continue;
        struct stat entry {};
        if (fstatat(at.fd, part.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT || !make)
                return refusedFolder(FolderTrust::Private, lastError());
            if (mkdirat(at.fd, part.c_str(), 0700) != 0 && errno != EEXIST)
                return refusedFolder(FolderTrust::Private, lastError());
            parts.push_back(part); // made (or made meanwhile by another): looked at as any other
            continue;
        }
        if (S_ISLNK(entry.st_mode)) {
            if (!madeByPlayerOrRoot(entry))
                return refusedFolder(FolderTrust::NotOwned);
            if (++links > mostLinks)
                return refusedFolder(FolderTrust::Private,
                                     std::make_error_code(std::errc::too_many_symbolic_link_levels));
            std::array<char, PATH_MAX> target{};
            const ssize_t length = readlinkat(at.fd, part.c_str(), target.data(), target.size());
            if (length < 0 || static_cast<std::size_t>(length) == target.size())
                return refusedFolder(FolderTrust::Private,
                                     length < 0 ? lastError() : std::make_error_code(std::errc::filename_too_long));
            const std::string_view followed(target.data(), static_cast<std::size_t>(length));
            if (followed.starts_with('/')) {
                at = Descriptor(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                if (at.fd == -1)
                    return refusedFolder(FolderTrust::Private, lastError());
            }
            pushParts(followed, parts);
            continue;
        }
        // Swapped for a link since the look, the folder is not opened (O_NOFOLLOW): refused.
        int fd = openat(at.fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
#ifdef O_PATH
        if (fd == -1 && errno == EACCES && !parts.empty()) // a folder on the way that may be passed, not listed
            fd = openat(at.fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
#endif
        if (fd == -1)
            return refusedFolder(FolderTrust::Private, lastError());
        at = Descriptor(fd);
        struct stat opened {};
        if (fstat(at.fd, &opened) != 0)
            return refusedFolder(FolderTrust::Private, lastError());
        if (!madeByPlayerOrRoot(opened))
            return refusedFolder(FolderTrust::NotOwned);
    }
    struct stat folder {};
    if (fstat(at.fd, &folder) != 0)
        return refusedFolder(FolderTrust::Private, lastError());
    if (const FolderTrust trust = trustOf(folder); trust != FolderTrust::Private)
        return refusedFolder(trust);
    PrivateFolder opened;
    opened.handle = std::exchange(at.fd, -1);
    return opened;
}

void closePrivateFolder(PrivateFolder& folder)
{
    if (folder.handle >= 0)
        close(static_cast<int>(std::exchange(folder.handle, -1)));
}

std::vector<std::string> privateFolderEntries(const PrivateFolder& folder)
{
    std::vector<std::string> names;
    const int fd = folder.handle < 0 ? -1 : fcntl(static_cast<int>(folder.handle), F_DUPFD_CLOEXEC, 0);
    if (fd == -1)
        return names;
    DIR* listing = fdopendir(fd);
    if (listing == nullptr) {
        close(fd);
        return names;
    }
    rewinddir(listing); // the copy shares its place with the folder held, which an earlier listing moved
    while (const dirent* entry = readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    closedir(listing);
    return names;
}

std::string writeNewPrivateFile(const PrivateFolder& folder, std::string_view prefix, std::string_view suffix,
                                std::string_view text, std::error_code& error)
{
    const StopSignalsHeld held; // a stop signal waits until the file is whole, or was never begun
    if (folder.handle < 0) {
        error = std::make_error_code(std::errc::bad_file_descriptor);
        return {};
    }
    const int at = static_cast<int>(folder.handle);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = std::string(prefix) + unguessableDigits() + std::string(suffix);
        Descriptor file(
            openat(at, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
        if (file.fd == -1 && errno == EEXIST)
            continue;
        if (file.fd == -1) {
            error = lastError();
            return {};
        }
        if (!writeAll(file.fd, text) || fsync(file.fd) != 0 || !file.closeNow()) {
            error = lastError();
            unlinkat(at, name.c_str(), 0); // ours: made just now
            return {};
        }
        fsync(at); // best effort, as for a save
        return name;
    }
    error = std::make_error_code(std::errc::file_exists);
    return {};
}

FileOutcome readPrivateFile(const PrivateFolder& folder, const std::string& name, std::size_t limit, std::string& bytes)
{
    Descriptor file;
    struct stat info {};
    if (const FileOutcome opened = openPrivateFile(folder, name, O_RDONLY, file, info); opened.failed())
        return opened;
    if (claimedElsewhere(file.fd))
        return takenFile();
    return readWhole(file.fd, info, limit, bytes);
}

FileOutcome claimPrivateFile(const PrivateFolder& folder, const std::string& name, std::size_t limit,
                             std::string& bytes, std::intptr_t& claim)
{
    Descriptor file;
    struct stat info {};
    if (const FileOutcome opened = openPrivateFile(folder, name, O_RDWR, file, info); opened.failed())
        return opened.error == std::errc::no_such_file_or_directory ? takenFile() : opened;
    struct flock lock = wholeFile(F_WRLCK);
    if (fcntl(file.fd, setLock, &lock) != 0)
        return errno == EACCES || errno == EAGAIN ? takenFile() : failure(lastError());
    // Its claimer may have removed it and let it go between our opening and our lock.
    struct stat now {};
    if (fstatat(static_cast<int>(folder.handle), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        now.st_dev != info.st_dev || now.st_ino != info.st_ino)
        return takenFile();
    if (const FileOutcome read = readWhole(file.fd, info, limit, bytes); read.failed())
        return read;
    claim = std::exchange(file.fd, -1);
    return {};
}

std::error_code removeClaimedFile(const PrivateFolder& folder, const std::string& name, std::intptr_t& claim)
{
    std::error_code error;
    if (folder.handle < 0)
        error = std::make_error_code(std::errc::bad_file_descriptor);
    else if (unlinkat(static_cast<int>(folder.handle), name.c_str(), 0) != 0)
        error = lastError();
    else
        fsync(static_cast<int>(folder.handle)); // best effort: gone for good
    releaseClaim(claim);
    return error;
}

void releaseClaim(std::intptr_t& claim)
{
    if (claim >= 0)
        close(static_cast<int>(std::exchange(claim, -1)));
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

FileOutcome readRegularFile(const std::string& name, std::size_t limit, std::string& bytes)
{
    // Looked at before opening, so that a pipe or a device is never opened at all.
    struct stat info {};
    if (stat(name.c_str(), &info) != 0)
        return failure(lastError());
    if (S_ISDIR(info.st_mode))
        return failure(std::make_error_code(std::errc::is_a_directory));
    if (!S_ISREG(info.st_mode))
        return notRegularFile();
    const Descriptor file(open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd == -1)
        return failure(lastError());
    if (fstat(file.fd, &info) != 0)
        return failure(lastError());
    if (!S_ISREG(info.st_mode)) // replaced between the look and the opening
        return notRegularFile();
    return readWhole(file.fd, info, limit, bytes);
}

FileOutcome replaceFile(const std::string& name, std::string_view text)
{
    const StopSignalsHeld held; // a stop signal waits until the file is whole, or was never begun
    Place place;
    if (const std::error_code error = openPlace(AT_FDCWD, name, place))
        return failure(error);
    if (const std::error_code error = followLinks(place))
        return failure(error);
    struct stat old {};
    const bool exists = fstatat(place.folder.fd, place.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT)
        return failure(lastError());
    if (exists && S_ISDIR(old.st_mode))
        return failure(std::errc::is_a_directory);
    if (exists && !S_ISREG(old.st_mode)) // a rename would put a plain file in a device's place
        return notRegularFile();
    if (exists && !mayReplace(place, old)) // a rename would ignore a read-only file
        return failure(std::errc::permission_denied);
    Descriptor file;
    std::string temporary;
    if (const std::error_code error = createTemporary(place, file, temporary)) {
        FileOutcome refused = failure(error);
        refused.inFolder = error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
        return refused;
    }
    std::error_code error = writeTemporary(file, text, exists ? &old : nullptr);
    if (!error && renameat(place.folder.fd, temporary.c_str(), place.folder.fd, place.name.c_str()) != 0)
        error = lastError();
    if (error) {
        unlinkat(place.folder.fd, temporary.c_str(), 0);
        return failure(error);
    }
    fsync(place.folder.fd); // best effort: the new name is in place, and not every file system syncs a folder
    return {};
}

std::optional<LocalTime> localTime(std::int64_t seconds)
{
    const auto moment = static_cast<time_t>(seconds);
    struct tm local {};
    if (localtime_r(&moment, &local) == nullptr || local.tm_year > std::numeric_limits<int>::max() - 1900)
        return std::nullopt;
    return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

namespace {

Descriptor recordFile; // the record being written, once createRecordFile has made it

} // namespace

std::error_code createRecordFile(const std::string& name)
{
    const StopSignalsHeld held;
    Descriptor file(open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (file.fd == -1)
        return lastError();
    struct stat info {};
    if (fstat(file.fd, &info) != 0)
        return lastError();
    if (!S_ISREG(info.st_mode)) // a record is a file to keep, not a stream to write into
        return std::make_error_code(std::errc::invalid_argument);
    recordFile = std::move(file);
    return {};
}

std::error_code appendToRecordFile(std::string_view bytes)
{
    const StopSignalsHeld held; // a piece is written whole, or not begun
    return writeAll(recordFile.fd, bytes) ? std::error_code{} : lastError();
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

namespace {

Descriptor heldLock; // the file whose lock lockFileIn holds

} // namespace

std::error_code lockFileIn(const std::string& folder, std::string_view name)
{
    // Walked down as the kept games' folder is, so that no link another user planted is followed.
    PrivateFolder place = openPrivateFolder(folder, true);
    if (place.trust != FolderTrust::Private)
        return std::make_error_code(std::errc::permission_denied);
    if (place.error)
        return place.error;
    Descriptor file(openat(static_cast<int>(place.handle), std::string(name).c_str(),
                           O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
    const std::error_code opened = file.fd == -1 ? lastError() : std::error_code();
    closePrivateFolder(place);
    if (opened)
        return opened;
    while (flock(file.fd, LOCK_EX) != 0)
        if (errno != EINTR)
            return lastError();
    heldLock = std::move(file);
    return {};
}

void unlockFile() { heldLock = Descriptor(); } // closing lets the lock go

std::error_code renameFile(const std::string& from, const std::string& to)
{
    // A hard link fails on a name that is taken, where a rename would replace it.
    if (link(from.c_str(), to.c_str()) != 0)
        return lastError();
    unlink(from.c_str());
    return {};
}

// Its keyboard types every answer.
void awaitAnswer(Awaited /*kind*/, std::string_view /*letters*/) {}
