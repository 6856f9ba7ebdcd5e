#include "files/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace kzisp {

namespace {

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
        file.absent_ = errno == ENOENT;
        file.error_ = std::generic_category().message(errno);
        return file;
    }
    if (!S_ISREG(info.st_mode)) {
        file.error_ = notRegularText(info.st_mode);
        return file;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        file.absent_ = errno == ENOENT;
        file.error_ = std::generic_category().message(errno);
        return file;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        file.error_ = notRegularText(info.st_mode);
        ::close(fd);
        return file;
    }
    file.fd_ = fd;
    file.size_ = static_cast<uint64_t>(info.st_size);
    return file;
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      absent_(other.absent_),
      error_(std::move(other.error_)) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
        absent_ = other.absent_;
        error_ = std::move(other.error_);
    }
    return *this;
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace kzisp
