/*
 * Reads a profile file through the capped reader and sorts the outcome into absent, unreadable,
 * too large or read; bytes stays empty unless the whole file was read.
 */
#include "settings/profile_bytes.h"

#include "image/capped_file_read.h"

namespace kzisp {

ProfileRead readProfileFile(const std::filesystem::path& path, std::string& bytes) {
    bytes.clear();
    const CappedFileRead read = readFileCapped(path, kProfileFileLimit);
    if (read.absent) return ProfileRead::Absent;
    if (!read.ok) return ProfileRead::Unreadable;
    if (read.truncated) return ProfileRead::TooLarge;
    bytes.assign(read.bytes.begin(), read.bytes.end());
    return ProfileRead::Read;
}

}  // namespace kzisp
