/*
 * Implements RegularFile on Linux with a file descriptor. open checks the path with stat, opens it
 * read-only and non-blocking, then checks the open descriptor again with fstat, and keeps the
 * descriptor only when both checks find a regular file. read fills the buffer from the current
 * position and retries interrupted calls; readAt does the same with pread at an explicit offset.
 * release closes the descriptor.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "files/regular_file.h"

namespace kzisp {

namespace {

// Later tests override earlier ones; a mode that matches none of them keeps the generic text.
std::string notRegularText(mode_t mode) {
    const char* what = "something other than a file";
    if (S_ISDIR(mode)) what = "a folder";
    if (S_ISFIFO(mode)) what = "a FIFO (named pipe)";
    if (S_ISCHR(mode) || S_ISBLK(mode)) what = "a device node";
    if (S_ISSOCK(mode)) what = "a socket";
    return std::string("it is ") + what + ", not a regular file";
}

}  // namespace

RegularFile RegularFile::open(const std::filesystem::path& path) {
    RegularFile file;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // Only ENOENT marks the file absent; other failures, such as a permission error, carry the
        // system's text but leave absent_ false.
        file.absent_ = errno == ENOENT;
        file.error_ = std::generic_category().message(errno);
        return file;
    }
    if (!S_ISREG(info.st_mode)) {
        file.error_ = notRegularText(info.st_mode);
        return file;
    }
    // O_NONBLOCK keeps the open from waiting for a writer if a FIFO replaced the file after stat;
    // reads from a regular file are unaffected by it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        file.absent_ = errno == ENOENT;
        file.error_ = std::generic_category().message(errno);
        return file;
    }
    // This second check applies to the object that was actually opened, not to whatever the path
    // named earlier.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        file.error_ = notRegularText(info.st_mode);
        ::close(fd);
        return file;
    }
    file.handle_ = fd;
    file.size_ = static_cast<uint64_t>(info.st_size);
    return file;
}

std::optional<std::size_t> RegularFile::read(std::span<uint8_t> out, std::string& error) const {
    const int fd = static_cast<int>(handle_);
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::generic_category().message(errno);
            return std::nullopt;
        }
        // A return of zero means end of file, so the count read so far is returned and may be less
        // than out.size().
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool RegularFile::readAt(uint64_t offset, std::span<uint8_t> out) const {
    const int fd = static_cast<int>(handle_);
    while (!out.empty()) {
        const ssize_t n = ::pread(fd, out.data(), out.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // A return of zero means the file ended before out was filled.
        if (n <= 0) return false;
        out = out.subspan(static_cast<std::size_t>(n));
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

void RegularFile::release() {
    if (handle_ != kNoHandle) ::close(static_cast<int>(handle_));
    handle_ = kNoHandle;
}

}  // namespace kzisp
