// POSIX files: reading a regular file, replacing one safely (links, rights, a temporary
// file renamed into place), and renaming (the local time is in LocalTime.cpp).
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

namespace posix {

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

} // namespace posix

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
