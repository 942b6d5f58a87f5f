// POSIX files: reading a regular file, replacing one safely (links, rights, a temporary
// file renamed into place), and the record of a game made so too and written as it goes
// (the local time is in LocalTime.cpp).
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

FileOutcome createTemporary(const Place& place, Descriptor& file, std::string& temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = unguessableName();
        file.fd =
            openat(place.folder.fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file.fd != -1)
            return {};
        if (errno != EEXIST) {
            FileOutcome refused = failure(lastError());
            refused.inFolder = errno == EACCES || errno == EPERM;
            return refused;
        }
    }
    return failure(std::errc::file_exists);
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

// The file a name stands for, found as a save finds it: its folder held open, its links
// followed, and what is there now, if anything, a regular file that may be replaced.
struct Target {
    Place place;
    bool exists = false;
    struct stat old {};
};

FileOutcome findTarget(const std::string& name, Target& target)
{
    if (const std::error_code error = openPlace(AT_FDCWD, name, target.place))
        return failure(error);
    if (const std::error_code error = followLinks(target.place))
        return failure(error);
    target.exists = fstatat(target.place.folder.fd, target.place.name.c_str(), &target.old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!target.exists && errno != ENOENT)
        return failure(lastError());
    if (target.exists && S_ISDIR(target.old.st_mode))
        return failure(std::errc::is_a_directory);
    if (target.exists && !S_ISREG(target.old.st_mode)) // a rename would put a plain file in a device's place
        return notRegularFile();
    if (target.exists && !mayReplace(target.place, target.old)) // a rename would ignore a read-only file
        return failure(std::errc::permission_denied);
    return {};
}

// The record being written, once createRecordFile has made it: held locked (flock) until the
// program ends, and the size of its whole pieces.
struct Recording {
    Descriptor file;
    off_t size = 0;
};
Recording recording;

bool sameFile(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

FileOutcome beingRecorded()
{
    FileOutcome refused;
    refused.recording = true;
    return refused;
}

// Whether a game, this one or another, is recording into the file: it holds it locked.
bool recordedInto(const Target& target)
{
    struct stat ours {};
    if (recording.file.fd != -1 && fstat(recording.file.fd, &ours) == 0 && sameFile(ours, target.old))
        return true;
    const Descriptor file(openat(target.place.folder.fd, target.place.name.c_str(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    return file.fd != -1 && flock(file.fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// A watcher tests a finished record with a shared lock it lets go at once, so a lock refused
// for that long is no game recording: only one held past a tenth of a second is.
bool lockAgainstRecorders(int fd)
{
    for (int tries = 0; tries < 20; ++tries) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK)
            return false;
        poll(nullptr, 0, 5);
    }
    errno = EWOULDBLOCK;
    return false;
}

// The record that has the name, opened and locked so that no other game starts on it
// meanwhile; refused when it is of another kind or another game holds it. `moved` when the
// name no longer holds the file that was looked at.
FileOutcome holdOldRecord(const Target& target, std::string_view kind, Descriptor& old, bool& moved)
{
    const int at = target.place.folder.fd;
    old = Descriptor(openat(at, target.place.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (old.fd == -1 || fstat(old.fd, &opened) != 0) {
        moved = errno == ELOOP || errno == ENOENT; // swapped for a link, or gone, since the look
        return moved ? FileOutcome{} : failure(lastError());
    }
    if (!lockAgainstRecorders(old.fd))
        return errno == EWOULDBLOCK ? beingRecorded() : failure(lastError());
    struct stat now {};
    if (!sameFile(opened, target.old) || fstatat(at, target.place.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        !sameFile(now, opened)) {
        moved = true;
        return {};
    }
    std::string start(kind.size(), '\0');
    const ssize_t got = pread(old.fd, start.data(), start.size(), 0);
    if (got < 0)
        return failure(lastError());
    start.resize(static_cast<std::size_t>(got));
    if (!start.empty() && start != kind) {
        FileOutcome refused;
        refused.otherKind = true;
        return refused;
    }
    return {};
}

// Gives the new file `from` the free name `to`; file_exists when another took it first.
std::error_code placeWithoutReplacing(int folder, const std::string& from, const std::string& to)
{
#ifdef RENAME_NOREPLACE
    if (renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS) // a file system that cannot: a hard link does it too
        return lastError();
#endif
    if (linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0)
        return lastError();
    unlinkat(folder, from.c_str(), 0);
    return {};
}

} // namespace

namespace posix {

// The whole of an open regular file of at most `limit` bytes.
FileOutcome readWhole(int fd, const struct stat& info, std::size_t limit, std::string& bytes)
{
    if (static_cast<std::uint64_t>(info.st_size) > limit)
        return tooLargeFile();
    // Room for what the file holds and one byte more, which tells a file that grew since; more
    // only as it grows, and never more than one byte past the limit.
    std::string content(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t total = 0;
    for (;;) {
        if (total == content.size()) {
            if (total > limit)
                return tooLargeFile();
            content.resize(std::min(total * 2, limit + 1));
        }
        const ssize_t got = read(fd, content.data() + total, content.size() - total);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failure(lastError());
        if (got == 0)
            break;
        total += static_cast<std::size_t>(got);
    }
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
    Target target;
    if (const FileOutcome found = findTarget(name, target); found.failed())
        return found;
    if (target.exists && recordedInto(target))
        return beingRecorded();
    Descriptor file;
    std::string temporary;
    if (const FileOutcome created = createTemporary(target.place, file, temporary); created.failed())
        return created;
    std::error_code error = writeTemporary(file, text, target.exists ? &target.old : nullptr);
    if (!error &&
        renameat(target.place.folder.fd, temporary.c_str(), target.place.folder.fd, target.place.name.c_str()) != 0)
        error = lastError();
    if (error) {
        unlinkat(target.place.folder.fd, temporary.c_str(), 0);
        return failure(error);
    }
    fsync(target.place.folder.fd); // best effort: the new name is in place, and not every file system syncs a folder
    return {};
}

FileOutcome createRecordFile(const std::string& name, std::string_view kind, std::string_view header)
{
    const StopSignalsHeld held; // the new record is in place, or it is gone
    // Each turn begins anew when another game changed the name between a look and a step.
    for (int attempt = 0; attempt < 100; ++attempt) {
        Target target;
        if (const FileOutcome found = findTarget(name, target); found.failed())
            return found;
        Descriptor old;
        if (target.exists) {
            bool moved = false;
            if (const FileOutcome locked = holdOldRecord(target, kind, old, moved); locked.failed())
                return locked;
            if (moved)
                continue;
        }
        Descriptor file;
        std::string temporary;
        if (const FileOutcome created = createTemporary(target.place, file, temporary); created.failed())
            return created;
        const int at = target.place.folder.fd;
        std::error_code error = takeOverFrom(target.exists ? &target.old : nullptr, file.fd);
        // Locked before it has the name, so that no other game finds it unlocked.
        if (!error && (!writeAll(file.fd, header) || fsync(file.fd) != 0 || flock(file.fd, LOCK_EX | LOCK_NB) != 0))
            error = lastError();
        if (!error)
            error = target.exists
                        ? (renameat(at, temporary.c_str(), at, target.place.name.c_str()) == 0 ? std::error_code{}
                                                                                               : lastError())
                        : placeWithoutReplacing(at, temporary, target.place.name);
        if (error) {
            unlinkat(at, temporary.c_str(), 0); // ours: made just now
            if (error == std::errc::file_exists)
                continue; // another game took the free name first
            return failure(error);
        }
        fsync(at); // best effort, as for a save
        recording = {std::move(file), static_cast<off_t>(header.size())};
        return {};
    }
    return failure(std::errc::file_exists);
}

std::error_code appendToRecordFile(std::string_view bytes)
{
    const StopSignalsHeld held; // a piece is written whole, or not begun
    if (writeAll(recording.file.fd, bytes)) {
        recording.size += static_cast<off_t>(bytes.size());
        return {};
    }
    const std::error_code error = lastError();
    // A piece cut short would make the whole record unreadable: back to the last whole one.
    if (ftruncate(recording.file.fd, recording.size) != 0 || lseek(recording.file.fd, recording.size, SEEK_SET) < 0) {
        // the reason that counts is the write's
    }
    return error;
}
