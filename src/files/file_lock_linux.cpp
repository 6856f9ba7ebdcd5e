#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/file_lock.h"

namespace kzisp {

std::optional<ExclusiveFileLock> ExclusiveFileLock::acquire(const std::filesystem::path& lockFile,
                                                            std::string& error) {
    int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    // flock needs no write access: a lock file another user (root) made and we may only
    // read still locks, as does one on a read-only mount.
    if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        error = "cannot open the lock file " + lockFile.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    int result = 0;
    while ((result = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
        error = "cannot lock " + lockFile.string() + ": " + std::strerror(errno);
        ::close(fd);
        return std::nullopt;
    }
    return ExclusiveFileLock(fd);
}

ExclusiveFileLock::ExclusiveFileLock(ExclusiveFileLock&& other) noexcept : handle_(other.handle_) {
    other.handle_ = -1;
}

ExclusiveFileLock::~ExclusiveFileLock() {
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));  // closing the last descriptor releases the lock
}

}  // namespace kzisp
