// POSIX private folder: the kept games' folder walked safely, the private files in it, their
// claims, locks, replacements and new names (the record of a game is in Files.cpp).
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

// The environment's value of `name`, or empty.
std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// As ssh treats ~/.ssh: the player's own, and no one else may write in it.
FolderTrust trustOf(const struct stat& folder)
{
    if (folder.st_uid != geteuid())
        return FolderTrust::NotOwned;
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 ? FolderTrust::OthersMayWrite : FolderTrust::Private;
}

} // namespace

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

namespace {

// Whether the name still holds the claimed file: a backup or a sync may have put a copy there
// since, which another run may be playing now.
bool nameHoldsClaim(int at, const std::string& name, std::intptr_t claim)
{
    struct stat named {};
    struct stat claimed {};
    return claim >= 0 && fstat(static_cast<int>(claim), &claimed) == 0 &&
           fstatat(at, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == claimed.st_dev &&
           named.st_ino == claimed.st_ino;
}

} // namespace

std::error_code removeClaimedFile(const PrivateFolder& folder, const std::string& name, std::intptr_t& claim)
{
    std::error_code error;
    const int at = static_cast<int>(folder.handle);
    // A name that no longer holds the claimed file holds someone else's: it is left alone.
    if (folder.handle < 0)
        error = std::make_error_code(std::errc::bad_file_descriptor);
    else if (nameHoldsClaim(at, name, claim) && unlinkat(at, name.c_str(), 0) != 0)
        error = lastError();
    else
        fsync(at); // best effort: gone for good
    releaseClaim(claim);
    return error;
}

void releaseClaim(std::intptr_t& claim)
{
    if (claim >= 0)
        close(static_cast<int>(std::exchange(claim, -1)));
}

namespace {

Descriptor heldLock;                     // the file whose lock lockPrivateFile holds
constexpr std::int32_t lockRetryMs = 50; // between two tries at a lock another program holds

} // namespace

std::error_code lockPrivateFile(const PrivateFolder& folder, std::string_view name, std::int32_t patience)
{
    if (folder.handle < 0)
        return std::make_error_code(std::errc::bad_file_descriptor);
    Descriptor file(openat(static_cast<int>(folder.handle), std::string(name).c_str(),
                           O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
    if (file.fd == -1)
        return lastError();
    // Never a blocking flock: a holder that never lets go would keep the program deaf to signals.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience);
    while (flock(file.fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return lastError();
        if (stopSignal() != 0)
            return std::make_error_code(std::errc::interrupted);
        if (std::chrono::steady_clock::now() >= until)
            return std::make_error_code(std::errc::timed_out);
        pauseFor(lockRetryMs);
    }
    heldLock = std::move(file);
    return {};
}

void unlockFile() { heldLock = Descriptor(); } // closing lets the lock go

std::error_code replacePrivateFile(const PrivateFolder& folder, std::string_view name, std::string_view text)
{
    const StopSignalsHeld held; // the new file is in place, or it is gone
    std::error_code error;
    const std::string written = writeNewPrivateFile(folder, ".ombrix-", "", text, error);
    if (written.empty())
        return error;
    const int at = static_cast<int>(folder.handle);
    if (renameat(at, written.c_str(), at, std::string(name).c_str()) != 0) {
        error = lastError();
        unlinkat(at, written.c_str(), 0); // ours: made just now
        return error;
    }
    fsync(at); // best effort, as for a save
    return {};
}

std::error_code renamePrivateFile(const PrivateFolder& folder, std::string_view from, std::string_view to)
{
    if (folder.handle < 0)
        return std::make_error_code(std::errc::bad_file_descriptor);
    const int at = static_cast<int>(folder.handle);
    // A hard link fails on a name that is taken, where a rename would replace it.
    if (linkat(at, std::string(from).c_str(), at, std::string(to).c_str(), 0) != 0)
        return lastError();
    unlinkat(at, std::string(from).c_str(), 0);
    return {};
}
