// A small writer of zip archives whose entries are stored, not compressed: enough for the
// example settings package, whose bytes must come out the same on every run, and for tests
// that need archives no ordinary zip tool writes (backslash paths, lying sizes).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kzisp::tools {

struct StoredZipEntry {
    std::string name;  // as written into the archive; a folder ends with '/' or '\'
    std::vector<uint8_t> data;
    uint32_t dosDateTime = 0;              // DOS date high 16 bits, time low 16
    std::optional<uint32_t> declaredSize;  // a size to claim instead of the real one
    std::optional<uint32_t> unixMode;      // made on Unix with this st_mode
};

// DOS date and time fields of a local time.
uint32_t dosDateTime(int year, int month, int day, int hour, int minute, int second);

std::vector<uint8_t> writeStoredZip(const std::vector<StoredZipEntry>& entries);

}  // namespace kzisp::tools
