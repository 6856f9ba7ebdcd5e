#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "files/atomic_file.h"

namespace kzisp {

namespace {

bool writeAll(int fd, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

// Renaming over a link would replace the link itself; write where it points instead.
std::filesystem::path resolveTarget(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(path, ec)) return path;
    const std::filesystem::path target = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : target;
}

// What the replacement takes over from the file it replaces.
struct Ownership {
    mode_t mode = 0644;
    bool exists = false;
    uid_t owner = 0;
    gid_t group = 0;
};

Ownership ownershipOf(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return {static_cast<mode_t>(st.st_mode & 07777), true, st.st_uid, st.st_gid};
}

// Owner first: a change of owner clears the set-id bits, which the mode then restores.
// Only root may give a file away; anyone else keeps at least the group where allowed.
bool takeOver(int fd, const Ownership& old) {
    if (old.exists && (old.owner != ::geteuid() || old.group != ::getegid()) &&
        ::fchown(fd, old.owner, old.group) != 0) {
        (void)::fchown(fd, static_cast<uid_t>(-1), old.group);
    }
    return ::fchmod(fd, old.mode) == 0;
}

constexpr std::size_t kTemporarySuffix = 6;  // the XXXXXX of mkostemp

std::string temporaryPrefix(const std::filesystem::path& target) {
    return "." + target.filename().string() + ".";
}

// The rename is only durable once the folder entry itself reaches the disk.
void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A rename would replace even a file we may not write; such a file keeps its content, as
// it would with an in-place write. Root passes access(), so a file with no write bit at
// all counts as read-only too.
bool isReadOnly(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    return ::access(path.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0;
}

}  // namespace

bool writeFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                         std::string& error) {
    const std::filesystem::path target = resolveTarget(path);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    if (isReadOnly(target)) {
        error = "cannot write " + path.string() + ": the file is read-only";
        return false;
    }
    std::string pattern =
        (folder / (temporaryPrefix(target) + std::string(kTemporarySuffix, 'X'))).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot write in " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    bool written = writeAll(fd, bytes) && takeOver(fd, ownershipOf(target)) && ::fsync(fd) == 0;
    int failure = written ? 0 : errno;
    if (::close(fd) != 0 && written) {
        written = false;
        failure = errno;
    }
    if (written && ::rename(pattern.c_str(), target.c_str()) != 0) {
        written = false;
        failure = errno;
    }
    if (!written) {
        error = "cannot write " + path.string() + ": " + std::strerror(failure);
        ::unlink(pattern.c_str());
        return false;
    }
    syncFolder(folder);
    return true;
}

void removeStaleTemporaries(const std::filesystem::path& path) {
    const std::filesystem::path target = resolveTarget(path);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    const std::string prefix = temporaryPrefix(target);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const bool ours = name.size() == prefix.size() + kTemporarySuffix &&
                          name.compare(0, prefix.size(), prefix) == 0 &&
                          std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                                      name.end(), [](char c) {
                                          return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                                 (c >= '0' && c <= '9');
                                      });
        std::error_code kind;
        if (ours && it->is_regular_file(kind) && !it->is_symlink(kind))
            ::unlink(it->path().c_str());
    }
}

}  // namespace kzisp
