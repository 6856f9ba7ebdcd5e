// Reads a file into memory without trusting its size: at most a given number of bytes
// arrive, so a huge file cannot exhaust memory. Only a regular file is read; a FIFO or a
// device node is refused at once, before it could block or never end.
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
    bool absent = false;         // nothing at the path
    std::string error;           // why the file could not be read, in words
};

CappedFileRead readFileCapped(const std::filesystem::path& path, std::size_t cap);

}  // namespace kzisp
