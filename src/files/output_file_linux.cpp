/*
 * Linux side of OutputFile: the open uses O_NOFOLLOW, so a symlink at the name makes it fail
 * instead of being followed; write loops over partial writes; close reports the descriptor's close
 * error.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/output_file.h"

namespace kzisp {

OutputFile OutputFile::open(const std::filesystem::path& path, Mode mode, Access access) {
    OutputFile file;
    const int how = mode == Mode::Append ? O_APPEND : O_TRUNC;
    // These bits apply only when the file is created; an existing file keeps its mode.
    const mode_t bits = access == Access::OwnerOnly ? 0600 : 0644;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | how, bits);
    if (fd < 0) {
        file.error_ = std::strerror(errno);
    } else {
        file.handle_ = fd;
    }
    return file;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : handle_(other.handle_), error_(std::move(other.error_)) {
    other.handle_ = kNoHandle;
}

OutputFile::~OutputFile() {
    if (handle_ != kNoHandle) ::close(static_cast<int>(handle_));
}

bool OutputFile::write(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A zero return sets no errno, so the reason is given as text.
            error_ = n < 0 ? std::strerror(errno) : "nothing was written (disk full?)";
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

bool OutputFile::close() {
    const int fd = static_cast<int>(handle_);
    // Cleared first so the destructor never closes the descriptor again, even when this close
    // fails.
    handle_ = kNoHandle;
    if (fd < 0) return true;
    if (::close(fd) == 0) return true;
    error_ = std::strerror(errno);
    return false;
}

}  // namespace kzisp
