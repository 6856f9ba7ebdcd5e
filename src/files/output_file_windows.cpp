/*
 * Windows side of OutputFile: append opens with FILE_APPEND_DATA alone, so each WriteFile lands at
 * the current end, and replace uses CREATE_ALWAYS, which empties an existing file. While it is
 * open, other processes may read and write the file but not delete or rename it.
 */
#include <windows.h>

#include "files/output_file.h"
#include "files/windows_error.h"

namespace kzisp {

// The folder's inherited ACL decides who may read on Windows; Access changes nothing there
// (the private temporary folder is the user's alone).
OutputFile OutputFile::open(const std::filesystem::path& path, Mode mode, Access /*access*/) {
    OutputFile file;
    const DWORD rights = mode == Mode::Append ? FILE_APPEND_DATA : GENERIC_WRITE;
    const DWORD disposition = mode == Mode::Append ? OPEN_ALWAYS : CREATE_ALWAYS;
    // A link at the name is opened as itself, never followed.
    const HANDLE handle =
        CreateFileW(path.c_str(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // A failed open still returns an object: isOpen() is false and error() holds the reason.
    if (handle == INVALID_HANDLE_VALUE) {
        file.error_ = windowsErrorText(GetLastError());
    } else {
        file.handle_ = reinterpret_cast<intptr_t>(handle);
    }
    return file;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : handle_(other.handle_), error_(std::move(other.error_)) {
    other.handle_ = kNoHandle;
}

OutputFile::~OutputFile() {
    if (handle_ != kNoHandle) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool OutputFile::write(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        // At most 1 GiB per call, since WriteFile counts in a DWORD.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(handle_), bytes.data(), want, &written, nullptr)) {
            error_ = windowsErrorText(GetLastError());
            return false;
        }
        // A success that wrote nothing would otherwise loop forever.
        if (written == 0) {
            error_ = "nothing was written (disk full?)";
            return false;
        }
        bytes = bytes.subspan(written);
    }
    return true;
}

bool OutputFile::close() {
    const HANDLE handle = reinterpret_cast<HANDLE>(handle_);
    // Cleared before closing so the destructor does not close the handle again after a failed
    // close.
    handle_ = kNoHandle;
    if (handle == reinterpret_cast<HANDLE>(kNoHandle)) return true;
    if (CloseHandle(handle)) return true;
    error_ = windowsErrorText(GetLastError());
    return false;
}

}  // namespace kzisp
