// Writing a whole file so that readers see the old content or the new, never half of it:
// a temporary file in the same folder, flushed to disk, then renamed over the target.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace kzisp::cli {

bool WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                         std::string& error);

}  // namespace kzisp::cli
