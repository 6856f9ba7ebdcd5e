/*
 * Reads a regular file in 64 KiB chunks up to the cap. It then probes one more byte to tell a file
 * of exactly cap bytes from a longer one.
 */
#include "image/capped_file_read.h"

#include <algorithm>
#include <optional>
#include <span>

#include "files/regular_file.h"

namespace kzisp {

CappedFileRead readFileCapped(const std::filesystem::path& path, std::size_t cap) {
    CappedFileRead result;
    const RegularFile file = RegularFile::open(path);
    if (!file.isOpen()) {
        result.absent = file.absent();
        result.error = file.error();
        return result;
    }
    // Grow in chunks rather than trusting the reported length: a file can change size
    // between asking and reading.
    constexpr std::size_t kChunk = 64 * 1024;
    std::size_t used = 0;
    while (used < cap) {
        const std::size_t want = std::min(kChunk, cap - used);
        result.bytes.resize(used + want);
        const std::optional<std::size_t> got =
            file.read(std::span(result.bytes).subspan(used, want), result.error);
        if (!got) {
            // After a read error no partial bytes are returned and ok stays false; error holds
            // whatever read() wrote into it.
            result.bytes.clear();
            return result;
        }
        used += *got;
        // A short read marks the end of the file.
        if (*got < want) break;
    }
    result.bytes.resize(used);
    if (used == cap) {
        uint8_t extra = 0;
        std::string ignored;
        // An error during the probe counts as no extra byte.
        result.truncated = file.read(std::span(&extra, 1), ignored) == 1u;
    }
    result.ok = true;
    return result;
}

}  // namespace kzisp
