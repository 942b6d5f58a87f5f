// POSIX: a record followed as another game writes it (--watch). Read only, never waiting on a
// pipe or a device, and never a lock the recording game could meet: its own exclusive lock is
// only tested, and a test that gets the lock lets it go at once.
#include "platform/posix/Posix.h"

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace posix;

FileOutcome openFollowedFile(const std::string& name, std::intptr_t& handle)
{
    // Looked at before opening, so that a pipe or a device is never opened at all.
    struct stat info {};
    if (stat(name.c_str(), &info) != 0)
        return failure(lastError());
    if (S_ISDIR(info.st_mode))
        return failure(std::errc::is_a_directory);
    if (!S_ISREG(info.st_mode))
        return notRegularFile();
    const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd == -1)
        return failure(lastError());
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) { // replaced between the look and the opening
        close(fd);
        return notRegularFile();
    }
    handle = fd;
    return {};
}

FileOutcome readMoreOfFile(std::intptr_t handle, std::size_t limit, std::string& bytes)
{
    // A file cut shorter would be read on from its old length, as if nothing had been taken.
    struct stat info {};
    const off_t readSoFar = lseek(static_cast<int>(handle), 0, SEEK_CUR);
    if (readSoFar < 0 || fstat(static_cast<int>(handle), &info) != 0)
        return failure(lastError());
    if (info.st_size < readSoFar)
        return FileOutcome{.error = {}, .shrunk = true};
    std::array<char, 65536> block{};
    for (;;) {
        const ssize_t got = read(static_cast<int>(handle), block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failure(lastError());
        if (got == 0)
            return {};
        if (static_cast<std::size_t>(got) > limit - std::min(limit, bytes.size()))
            return FileOutcome{.error = {}, .notRegular = false, .tooLarge = true};
        bytes.append(block.data(), static_cast<std::size_t>(got));
    }
}

bool fileStillRecorded(std::intptr_t handle)
{
    const int fd = static_cast<int>(handle);
    if (flock(fd, LOCK_SH | LOCK_NB) != 0)
        return errno == EWOULDBLOCK;
    flock(fd, LOCK_UN);
    return false;
}
