// The platform on POSIX systems (Linux, the BSDs, macOS).
#include "platform/Platform.h"

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

// The stop signals: the handler only notes which came; the program acts on it when it next
// waits for input, or at once when it is waiting.
constexpr std::array<int, 3> stopSignals{SIGHUP, SIGTERM, SIGINT};
volatile std::sig_atomic_t noted = 0;

extern "C" void noteStopSignal(int signal) { noted = signal; }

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
// reads), so the game's own output gives up once one has come.
enum class OnStop { GiveUp, GoOn };

bool writeAll(int fd, std::string_view bytes, OnStop onStop = OnStop::GoOn)
{
    while (!bytes.empty()) {
        if (onStop == OnStop::GiveUp && noted != 0) {
            errno = EINTR;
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

// A name no one can guess, so that another user of a shared folder cannot take it first. Not
// the game's random source: a save must not change the game's draws.
std::string unguessableName()
{
    std::array<unsigned char, 8> bytes{};
    if (getrandom(bytes.data(), bytes.size(), GRND_NONBLOCK) != static_cast<ssize_t>(bytes.size())) {
        const auto mixed = static_cast<unsigned long long>(getpid()) * 0x9E3779B97F4A7C15ULL ^
                           static_cast<unsigned long long>(time(nullptr));
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(mixed >> (8 * i));
    }
    std::string name = ".ombrix-";
    for (const unsigned char byte : bytes) {
        name += "0123456789abcdef"[byte >> 4];
        name += "0123456789abcdef"[byte & 0xF];
    }
    return name;
}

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

} // namespace

void prepareStandardStreams()
{
    occupyIfClosed(STDIN_FILENO, O_RDONLY);
    occupyIfClosed(STDOUT_FILENO, O_RDONLY);
    occupyIfClosed(STDERR_FILENO, O_WRONLY);
    std::signal(SIGXFSZ, SIG_IGN); // past `ulimit -f` a write fails with EFBIG instead
}

bool standardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool standardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

std::int32_t terminalRows()
{
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_row;
}

std::size_t readStandardInput(char* buffer, std::size_t size)
{
    const StopSignalsHeld held;
    const sigset_t waiting = held.whileWaiting();
    for (;;) {
        if (noted != 0)
            return 0;
        // Stop signals come through only here, where the program waits, and end the wait. A
        // stream that another program left non-blocking is waited for here too.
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
    const std::string home = environment("HOME");
    return home.empty() ? std::string() : home + "/.local/state/ombrix";
}

std::error_code makeFolders(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return lastError();
        if (slash == std::string::npos)
            return {};
    }
}

std::vector<std::string> folderEntries(const std::string& path)
{
    std::vector<std::string> names;
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr)
        return names;
    while (const dirent* entry = readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    closedir(folder);
    return names;
}

std::error_code removeFile(const std::string& name)
{
    return unlink(name.c_str()) == 0 ? std::error_code{} : lastError();
}

std::uint64_t processNumber() { return static_cast<std::uint64_t>(getpid()); }

std::error_code writeStandardOutput(std::string_view bytes)
{
    return writeAll(STDOUT_FILENO, bytes, OnStop::GiveUp) ? std::error_code{} : lastError();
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
