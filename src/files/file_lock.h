// An exclusive lock on a file of its own (flock on Linux, LockFileEx on Windows), held as long as
// the object lives. Threads and processes that take the same lock file exclude each other: each
// acquire opens the file anew, and flock locks belong to the open file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kzisp {

class ExclusiveFileLock {
  public:
    // Creates the lock file when missing (mode 0666 less the umask) and waits for the lock.
    // nullopt with a readable `error` when the file cannot be opened or locked.
    static std::optional<ExclusiveFileLock> acquire(const std::filesystem::path& lockFile,
                                                    std::string& error);

    ExclusiveFileLock(ExclusiveFileLock&& other) noexcept;
    ExclusiveFileLock& operator=(ExclusiveFileLock&&) = delete;
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;
    ~ExclusiveFileLock();

  private:
    explicit ExclusiveFileLock(intptr_t handle) : handle_(handle) {}
    intptr_t handle_ = -1;  // the descriptor, or the HANDLE on Windows
};

}  // namespace kzisp
