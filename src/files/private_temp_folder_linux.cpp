/*
 * Creates and checks a per-user folder for temporary files on Linux, named after the effective
 * user ID and placed under a base folder. defaultBase takes the base from XDG_RUNTIME_DIR when
 * that is an existing folder the user can write into, else from an absolute TMPDIR, else /tmp.
 * ensure makes the folder with mode 0700 when lstat finds nothing there, and forces that mode on a
 * folder it has just made. It then passes the result to verifyPrivateFolder, which has the final
 * say on both new and existing folders.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "files/private_temp_folder.h"

namespace kzisp {

namespace {

// Reads errno when it is called, so it must run before anything else can change errno; e.g.
// "Cannot create the temporary folder /tmp/kzisp-1000: Permission denied".
std::string describeErrno(const std::filesystem::path& folder, const char* what) {
    return std::string("Cannot ") + what + " the temporary folder " + folder.string() + ": " +
           std::strerror(errno);
}

std::string octalMode(mode_t mode) {
    char text[8];
    // Keeps the permission, setuid, setgid and sticky bits and drops the file type; a folder with
    // st_mode 040755 prints as "0755".
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

bool usableDirectory(const char* value) {
    // Only absolute paths count, so a relative or null value falls through to the next choice.
    if (value == nullptr || value[0] != '/') return false;
    struct stat st {};
    return ::stat(value, &st) == 0 && S_ISDIR(st.st_mode) && ::access(value, W_OK | X_OK) == 0;
}

// umask may have taken bits from the mode of a folder we have just made; the descriptor
// is opened without following links, so only our own new folder is touched.
bool settleNewFolderMode(const std::filesystem::path& folder, std::string& reason) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        reason = describeErrno(folder, "open");
        return false;
    }
    struct stat st {};
    // The owner check and the chmod both act on the descriptor, so they refer to the same object
    // that was opened.
    const bool ours = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid();
    const bool ok = ours && ::fchmod(fd, 0700) == 0;
    ::close(fd);
    if (!ok) reason = "Cannot set the mode of the temporary folder " + folder.string() + ".";
    return ok;
}

}  // namespace

PrivateTempFolder::PrivateTempFolder(std::filesystem::path base)
    : folder_(std::move(base) / ("kzisp-" + std::to_string(::geteuid()))) {}

std::filesystem::path PrivateTempFolder::defaultBase() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (usableDirectory(runtime)) return runtime;
    const char* tmp = std::getenv("TMPDIR");
    if (tmp != nullptr && tmp[0] == '/') return tmp;
    return "/tmp";
}

bool PrivateTempFolder::ensure(std::string& reason) const {
    struct stat st {};
    // lstat does not follow links, so a symbolic link planted at the path is seen as a link and
    // refused by verifyPrivateFolder.
    if (::lstat(folder_.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            reason = describeErrno(folder_, "examine");
            return false;
        }
        if (::mkdir(folder_.c_str(), 0700) == 0) {
            if (!settleNewFolderMode(folder_, reason)) return false;
        } else if (errno != EEXIST) {
            reason = describeErrno(folder_, "create");
            return false;
        }
    }
    return verifyPrivateFolder(folder_, reason);
}

bool verifyPrivateFolder(const std::filesystem::path& folder, std::string& reason) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        reason = describeErrno(folder, "examine");
        return false;
    }
    const std::string name = "The temporary folder " + folder.string();
    if (S_ISLNK(st.st_mode)) {
        reason = name + " is a symbolic link; refusing to use it.";
    } else if (!S_ISDIR(st.st_mode)) {
        reason = name + " is not a folder.";
    } else if (st.st_uid != ::geteuid()) {
        reason = name + " belongs to another user (uid " + std::to_string(st.st_uid) +
                 "); refusing to use it.";
    } else if ((st.st_mode & 07777) != 0700) {
        reason = name + " has mode " + octalMode(st.st_mode) +
                 ", not 0700; others could read or change it. Remove it or run chmod 700.";
    } else {
        return true;
    }
    return false;
}

}  // namespace kzisp
