// Reading a profile file's bytes whole, refusing what is no regular file (a FIFO or a
// device would block or never end) and what is far larger than any settings file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace kzisp {

inline constexpr std::size_t kProfileFileLimit = 16u << 20;

enum class ProfileRead { Read, Absent, Unreadable, TooLarge };

ProfileRead readProfileFile(const std::filesystem::path& path, std::string& bytes);

inline bool readProfileBytes(const std::filesystem::path& path, std::string& bytes) {
    return readProfileFile(path, bytes) == ProfileRead::Read;
}

}  // namespace kzisp
