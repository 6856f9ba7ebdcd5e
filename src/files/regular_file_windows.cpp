/*
 * Implements RegularFile on Windows with a file HANDLE stored in the integer handle_ field. open
 * rejects folders by their attributes and opens the file for reading with full sharing. It keeps
 * the handle only when GetFileType reports a disk file and its size can be read. read and readAt
 * loop over ReadFile in chunks of at most 1 GiB, because ReadFile takes a 32-bit count. readAt
 * passes its offset in an OVERLAPPED, so each call names its own position.
 */
#include <windows.h>

#include <utility>

#include "files/regular_file.h"
#include "files/windows_error.h"

namespace kzisp {

namespace {

HANDLE asHandle(intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// A missing parent folder also counts as absent, so both errors set absent_.
bool isMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

RegularFile RegularFile::open(const std::filesystem::path& path) {
    RegularFile file;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        file.absent_ = isMissing(error);
        // The fixed text matches what the Linux version gets from the system for ENOENT, so
        // callers see the same words on both platforms.
        file.error_ = isMissing(error) ? "No such file or directory" : windowsErrorText(error);
        return file;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        file.error_ = "it is a folder, not a regular file";
        return file;
    }
    // Others may read and even replace the file meanwhile, as on Linux; overlapped-free
    // reads of a disk file never block on a writer.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        file.absent_ = isMissing(error);
        file.error_ = isMissing(error) ? "No such file or directory" : windowsErrorText(error);
        return file;
    }
    // Pipes, consoles and devices open through the same call: only a disk file goes on.
    LARGE_INTEGER size{};
    // A failing GetFileSizeEx is reported with the same words as a handle that is not a disk file.
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) {
        file.error_ = "it is a device or pipe, not a regular file";
        CloseHandle(handle);
        return file;
    }
    file.handle_ = reinterpret_cast<intptr_t>(handle);
    file.size_ = static_cast<uint64_t>(size.QuadPart);
    return file;
}

std::optional<std::size_t> RegularFile::read(std::span<uint8_t> out, std::string& error) const {
    std::size_t done = 0;
    while (done < out.size()) {
        // Each request is capped at 1 << 30 bytes so it fits in a DWORD; a 3 GiB buffer takes
        // three calls.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(asHandle(handle_), out.data() + done, want, &got, nullptr)) {
            error = windowsErrorText(GetLastError());
            return std::nullopt;
        }
        // A successful read of zero bytes marks the end of the file.
        if (got == 0) break;
        done += got;
    }
    return done;
}

bool RegularFile::readAt(uint64_t offset, std::span<uint8_t> out) const {
    while (!out.empty()) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size(), 1u << 30));
        OVERLAPPED at{};
        // Splits the 64-bit offset into two halves; e.g. 0x100000010 gives Offset 0x10 and
        // OffsetHigh 1.
        at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        // Zero bytes read means the file ended before out was filled, which counts as failure.
        if (!ReadFile(asHandle(handle_), out.data(), want, &got, &at) || got == 0) return false;
        out = out.subspan(got);
        offset += got;
    }
    return true;
}

void RegularFile::release() {
    if (handle_ != kNoHandle) CloseHandle(asHandle(handle_));
    handle_ = kNoHandle;
}

}  // namespace kzisp
