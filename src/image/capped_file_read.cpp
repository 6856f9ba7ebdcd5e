#include "image/capped_file_read.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "files/regular_file.h"

namespace kzisp {

namespace {

// Reads up to out.size() bytes; fewer only at the end of the file. -1 on an error.
ssize_t readSome(int fd, uint8_t* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, out + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

CappedFileRead readFileCapped(const std::filesystem::path& path, std::size_t cap) {
    CappedFileRead result;
    const RegularFile file = RegularFile::open(path);
    if (!file.isOpen()) {
        result.absent = file.absent();
        result.error = file.error();
        return result;
    }
    // Grow in chunks rather than trusting the reported length: a file can change size
    // between asking and reading.
    constexpr std::size_t kChunk = 64 * 1024;
    std::size_t used = 0;
    while (used < cap) {
        const std::size_t want = std::min(kChunk, cap - used);
        result.bytes.resize(used + want);
        const ssize_t got = readSome(file.fd(), result.bytes.data() + used, want);
        if (got < 0) {
            result.error = std::generic_category().message(errno);
            result.bytes.clear();
            return result;
        }
        used += static_cast<std::size_t>(got);
        if (static_cast<std::size_t>(got) < want) break;
    }
    result.bytes.resize(used);
    if (used == cap) {
        uint8_t extra = 0;
        result.truncated = readSome(file.fd(), &extra, 1) == 1;
    }
    result.ok = true;
    return result;
}

}  // namespace kzisp
