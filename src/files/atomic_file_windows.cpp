/*
 * Replaces a file on Windows by writing a uniquely named temporary beside it, flushing it, then
 * moving it over the target with write-through. createTemporary names files '.<name>.<random
 * number>.tmp', and removeStaleTemporaries deletes only files of exactly that shape, so the two
 * must keep the pattern in step. A read-only target is refused before any temporary exists, and on
 * any later failure the temporary is deleted.
 */
#include <windows.h>

#include <algorithm>
#include <random>
#include <string_view>

#include "files/atomic_file.h"
#include "files/path_text.h"
#include "files/windows_error.h"

namespace kzisp {

namespace {

constexpr std::wstring_view kTemporaryEnd = L".tmp";

std::wstring temporaryPrefix(const std::filesystem::path& target) {
    return L"." + target.filename().wstring() + L".";
}

// A name no one else picks: the target's name with a random suffix, created exclusively.
HANDLE createTemporary(const std::filesystem::path& folder, const std::filesystem::path& target,
                       std::filesystem::path& temporary) {
    std::random_device random;
    // Only a name clash retries; after 16 clashes, or on any other error, the invalid handle is
    // returned and GetLastError still holds the reason.
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = folder / (temporaryPrefix(target) + std::to_wstring(random()) +
                              std::wstring(kTemporaryEnd));
        // CREATE_NEW with share mode 0: the name must be new and no one else can open the file
        // while it is written.
        const HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return handle;
    }
    return INVALID_HANDLE_VALUE;
}

bool writeAll(HANDLE handle, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        // WriteFile counts in a DWORD, so each call asks for at most 1 GiB; a 3 GiB span takes at
        // least three calls.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        // A write of zero bytes counts as failure, so the loop cannot spin.
        if (!WriteFile(handle, bytes.data(), want, &written, nullptr) || written == 0) return false;
        bytes = bytes.subspan(written);
    }
    return true;
}

}  // namespace

bool writeFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                         std::string& error) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // Replacing would drop the read-only mark a user set; such a file keeps its content.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        error = "cannot write " + utf8Of(path) + ": the file is read-only";
        return false;
    }
    std::filesystem::path temporary;
    const HANDLE handle = createTemporary(folder, path, temporary);
    if (handle == INVALID_HANDLE_VALUE) {
        error = "cannot write in " + utf8Of(folder) + ": " + windowsErrorText(GetLastError());
        return false;
    }
    bool written = writeAll(handle, bytes) && FlushFileBuffers(handle);
    // Read before CloseHandle, which could overwrite the last error.
    DWORD failure = written ? 0 : GetLastError();
    // Closed before the move: opened with no sharing, the file could not be renamed while open.
    CloseHandle(handle);
    // Write-through: the call returns once the new name is on the disk.
    if (written && !MoveFileExW(temporary.c_str(), path.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        written = false;
        failure = GetLastError();
    }
    if (!written) {
        error = "cannot write " + utf8Of(path) + ": " + windowsErrorText(failure);
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

void removeStaleTemporaries(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    const std::wstring prefix = temporaryPrefix(path);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::wstring name = it->path().filename().wstring();
        // Needs prefix, a non-empty middle and '.tmp'; for target 'a.bin' the prefix is '.a.bin.',
        // so '.a.bin.42.tmp' passes and '.a.bin..tmp' does not.
        if (name.size() <= prefix.size() + kTemporaryEnd.size() ||
            name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - kTemporaryEnd.size(), kTemporaryEnd.size(), kTemporaryEnd) !=
                0)
            continue;
        const std::wstring_view number(name.data() + prefix.size(),
                                       name.size() - prefix.size() - kTemporaryEnd.size());
        const bool digits = std::all_of(number.begin(), number.end(),
                                        [](wchar_t c) { return c >= L'0' && c <= L'9'; });
        std::error_code kind;
        // Only an all-digit middle matches, as std::to_wstring of random() writes; a folder of
        // that shape is left alone.
        if (digits && it->is_regular_file(kind)) DeleteFileW(it->path().c_str());
    }
}

}  // namespace kzisp
