#include <windows.h>

#include "files/file_lock.h"
#include "files/path_text.h"
#include "files/windows_error.h"

namespace kzisp {

std::optional<ExclusiveFileLock> ExclusiveFileLock::acquire(const std::filesystem::path& lockFile,
                                                            std::string& error) {
    // Others keep the file open too: every process and thread opens it anew and waits in
    // LockFileEx, which locks per handle.
    const HANDLE handle = CreateFileW(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = "cannot open the lock file " + utf8Of(lockFile) + ": " +
                windowsErrorText(GetLastError());
        return std::nullopt;
    }
    OVERLAPPED whole{};
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        error = "cannot lock " + utf8Of(lockFile) + ": " + windowsErrorText(GetLastError());
        CloseHandle(handle);
        return std::nullopt;
    }
    return ExclusiveFileLock(reinterpret_cast<intptr_t>(handle));
}

ExclusiveFileLock::ExclusiveFileLock(ExclusiveFileLock&& other) noexcept : handle_(other.handle_) {
    other.handle_ = -1;
}

ExclusiveFileLock::~ExclusiveFileLock() {
    // Closing the handle releases the lock.
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace kzisp
