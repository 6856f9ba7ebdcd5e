// Blobs found by integer ID that a program carries inside its own file (the embedded
// firmware package), and the trailer format that appends them to an executable.
//
// Trailer, appended after the program's own bytes (all numbers little-endian):
//   blobs        the resources' bytes, one after another
//   directory    per resource 12 bytes: ID (u32), offset (u32), size (u32); offsets count
//                from the first blob byte
//   footer       32 bytes: magic "KZISPPKG", version (u32, 1), resource count (u32),
//                directory offset (u32), trailer size (u32, blobs + directory + footer),
//                reserved (u32, 0), CRC-32 of every trailer byte before this field (u32)
// A file that does not end in the magic carries no resources. One that does is trusted
// only when every offset and size lies inside the trailer, no two blobs overlap, no ID
// repeats, the counts stay under the caps below and the CRC matches; otherwise the whole
// trailer is refused, so a damaged updater never programs half a firmware.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kzisp {

inline constexpr std::size_t kMaxResourceCount = 64;
inline constexpr std::size_t kMaxResourceTrailerSize = 64u * 1024 * 1024;
inline constexpr std::size_t kResourceFooterSize = 32;
inline constexpr std::size_t kResourceEntrySize = 12;

// The in-memory form: what a trailer was read into, what pack builds, what tests fill.
class ResourceStore {
  public:
    // The blob with `id`, or nullopt when there is none. The view lives as long as the
    // store is not changed.
    std::optional<std::span<const uint8_t>> find(uint32_t id) const;
    void set(uint32_t id, std::vector<uint8_t> bytes);
    std::vector<uint32_t> ids() const;  // ascending
    std::size_t count() const { return blobs_.size(); }

  private:
    std::map<uint32_t, std::vector<uint8_t>> blobs_;
};

enum class ResourceTrailerStatus {
    Found,       // the store holds the trailer's resources
    Absent,      // the file ends without a trailer: a program that carries nothing
    Corrupt,     // a trailer that fails a check; `reason` says which
    Unreadable,  // the file could not be read; `reason` holds the system's text
};

struct ResourceTrailerRead {
    ResourceTrailerStatus status = ResourceTrailerStatus::Unreadable;
    ResourceStore store;
    uint64_t programSize = 0;  // bytes before the trailer (the whole file when absent)
    std::string reason;
};

// Reads the trailer of a whole file held in memory.
ResourceTrailerRead readResourceTrailer(std::span<const uint8_t> file);

// Reads only the footer, directory and blobs of the file at `path`. Anything but a regular
// file is Unreadable; never blocks on a FIFO.
ResourceTrailerRead readResourceTrailer(const std::filesystem::path& path);
// The same for the running program's own file.
ResourceTrailerRead readOwnResourceTrailer();

// The trailer bytes for `store`, to be appended to a program that carries none. Empty
// when the store breaks a cap (too many resources, too many bytes).
std::vector<uint8_t> buildResourceTrailer(const ResourceStore& store);

// CRC-32 (the zip/PNG polynomial), continued from `crc` (0 to start).
uint32_t crc32Of(std::span<const uint8_t> bytes, uint32_t crc = 0);

}  // namespace kzisp
