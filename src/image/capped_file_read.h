// Reads a firmware file into memory without trusting its size: at most a given number of
// bytes arrive, so a huge or endless file (a device node, a pipe) cannot exhaust memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kzisp {

struct CappedFileRead {
    bool ok = false;
    std::vector<uint8_t> bytes;  // the first min(file size, cap) bytes
    bool truncated = false;      // the file holds more than `cap` bytes
    std::string error;           // the system's text when the file could not be read
};

CappedFileRead readFileCapped(const std::filesystem::path& path, std::size_t cap);

}  // namespace kzisp
