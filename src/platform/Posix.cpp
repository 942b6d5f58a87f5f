// The platform on POSIX systems (Linux, the BSDs, macOS).
#include "platform/Platform.h"

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

#include <term.h> // ncurses' terminfo (libtinfo): last, for the macros it defines

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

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

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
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
    ~Descriptor()
    {
        if (fd != -1)
            close(fd);
    }
    // Closes now, so that a failure of the last write-back can be told.
    bool closeNow() { return close(std::exchange(fd, -1)) == 0; }
};

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file that a chain of symbolic links named `name` ends in, existing or not.
std::error_code followLinks(std::string& path)
{
    for (int hops = 0; hops < 40; ++hops) {
        std::array<char, PATH_MAX> target{};
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length < 0)
            return errno == EINVAL || errno == ENOENT ? std::error_code{} : lastError(); // not a link
        if (static_cast<std::size_t>(length) == target.size())
            return std::make_error_code(std::errc::filename_too_long);
        const std::string link(target.data(), static_cast<std::size_t>(length));
        path = link.front() == '/' ? link : folderOf(path).append("/").append(link);
    }
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
}

FileOutcome failure(std::error_code error) { return FileOutcome{error, false, false}; }
FileOutcome notRegularFile() { return FileOutcome{{}, true, false}; }
FileOutcome tooLargeFile() { return FileOutcome{{}, false, true}; }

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

// Best effort: the new name is in place already, and some file systems cannot sync a folder.
void syncFolder(const std::string& folder)
{
    const Descriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd != -1)
        fsync(dir.fd);
}

// Only noted here; the wait for input follows it up (a handler may do little else safely).
// SIGWINCH is blocked but while the wait for input lets it through, so that a resize just
// before the wait cannot slip past it.
volatile std::sig_atomic_t resized = 0;
void (*redrawAfterResize)() = nullptr;
sigset_t maskBefore; // the signal mask as the game found it
sigset_t maskInWait; // the same with SIGWINCH let through

extern "C" void noteResize(int /*signal*/) { resized = 1; }

void followUpResize()
{
    if (resized != 0 && redrawAfterResize != nullptr) {
        resized = 0;
        redrawAfterResize();
    }
}

// Waits until standard input has something, or a resize came (false).
bool waitForInput()
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(STDIN_FILENO, &readable);
    return pselect(STDIN_FILENO + 1, &readable, nullptr, nullptr, nullptr, &maskInWait) >= 0 || errno != EINTR;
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
}

bool standardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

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
    sigset_t resize;
    sigemptyset(&resize);
    sigaddset(&resize, SIGWINCH);
    sigprocmask(SIG_BLOCK, &resize, &maskBefore);
    maskInWait = maskBefore;
    sigdelset(&maskInWait, SIGWINCH);
    redrawAfterResize = redraw;
    struct sigaction action {};
    action.sa_handler = noteResize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: the wait for the player returns, and redraws
    sigaction(SIGWINCH, &action, nullptr);
}

void restoreTerminalSettings()
{
    if (redrawAfterResize == nullptr)
        return;
    redrawAfterResize = nullptr;
    std::signal(SIGWINCH, SIG_DFL);
    sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
}

std::size_t readStandardInput(char* buffer, std::size_t size)
{
    for (;;) {
        followUpResize();
        if (redrawAfterResize != nullptr && !waitForInput())
            continue;
        const ssize_t got = read(STDIN_FILENO, buffer, size);
        if (got < 0 && mustRetry(STDIN_FILENO, POLLIN))
            continue;
        return got < 0 ? 0 : static_cast<std::size_t>(got);
    }
}

std::error_code writeStandardOutput(std::string_view bytes)
{
    return writeAll(STDOUT_FILENO, bytes) ? std::error_code{} : lastError();
}

void writeStandardError(std::string_view bytes) { writeAll(STDERR_FILENO, bytes); }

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
    if (static_cast<std::uint64_t>(info.st_size) > limit)
        return tooLargeFile();
    // One byte past the limit tells a file that grew since.
    std::string content(limit + 1, '\0');
    std::size_t total = 0;
    while (total < content.size()) {
        const ssize_t got = read(file.fd, content.data() + total, content.size() - total);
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

FileOutcome replaceFile(const std::string& name, std::string_view text)
{
    std::string target = name;
    if (const std::error_code error = followLinks(target))
        return failure(error);
    struct stat old {};
    const bool exists = stat(target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        return failure(std::make_error_code(std::errc::is_a_directory));
    if (exists && !S_ISREG(old.st_mode)) // a rename would put a plain file in a device's place
        return notRegularFile();
    if (exists && access(target.c_str(), W_OK) != 0) // a rename would ignore a read-only file
        return failure(lastError());
    const std::string folder = folderOf(target);
    std::string temporary = folder + "/.ombrix-XXXXXX";
    Descriptor file(mkostemp(temporary.data(), O_CLOEXEC));
    if (file.fd == -1)
        return failure(lastError());
    std::error_code error = writeTemporary(file, text, exists ? &old : nullptr);
    if (!error && rename(temporary.c_str(), target.c_str()) != 0)
        error = lastError();
    if (error) {
        unlink(temporary.c_str());
        return failure(error);
    }
    syncFolder(folder);
    return {};
}
