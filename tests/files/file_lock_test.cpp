#include "files/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace kzisp {
namespace {

// A lock file another user made (root, on a line where one run went through sudo) is one
// we may read but not write; it must still lock, or every later run of that user fails.
// /etc/passwd stands in for it: every user may read it and none but root may write it.
TEST(ExclusiveFileLockTest, AFileWeMayOnlyReadStillLocks) {
    const std::filesystem::path lockFile = "/etc/passwd";
    if (::geteuid() == 0) GTEST_SKIP() << "root may write " << lockFile << "; run it as a user";
    ASSERT_NE(::access(lockFile.c_str(), W_OK), 0) << lockFile << " is writable here";
    std::string error;
    std::optional<ExclusiveFileLock> lock = ExclusiveFileLock::acquire(lockFile, error);
    ASSERT_TRUE(lock) << error;
    // Another process finds it taken while we hold it, and free once we let it go.
    const auto othersTry = [&lockFile] {
        const pid_t child = fork();
        if (child == 0) {
            const int fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
            _exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    EXPECT_FALSE(othersTry());
    lock.reset();
    EXPECT_TRUE(othersTry());
}

}  // namespace
}  // namespace kzisp
