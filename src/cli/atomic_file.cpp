/*
 * Writes a file by creating a hidden temporary beside it with mkstemp, writing and fsyncing every
 * byte, then renaming it over the target. On any failure the temporary is unlinked and error gets
 * a message naming the cause.
 */
#include "cli/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kzisp::cli {

namespace {

bool writeAll(int fd, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        // A write interrupted by a signal is retried. A zero-byte write counts as failure so the
        // loop cannot spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                         std::string& error) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        error = "cannot write in " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // The error number is saved before fchmod and close can overwrite it, so a write or fsync
    // failure is reported with its own cause. mkstemp creates the file as 0600, and fchmod widens
    // it to 0644.
    const int writeErrno = errno;
    ::fchmod(fd, 0644);
    ::close(fd);
    if (!written || ::rename(pattern.c_str(), path.c_str()) != 0) {
        error =
            "cannot write " + path.string() + ": " + std::strerror(written ? errno : writeErrno);
        ::unlink(pattern.c_str());
        return false;
    }
    return true;
}

}  // namespace kzisp::cli
