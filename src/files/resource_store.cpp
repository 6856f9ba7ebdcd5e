/*
 * Reads and writes the resource trailer described in the header. readTrailer is the single reader:
 * the in-memory and path versions of readResourceTrailer each give it a ReadAt callback, and the
 * path version reads through RegularFile. It reads the footer from the end of the file and returns
 * Absent when the magic is missing. It checks the footer's numbers, reads the whole trailer and
 * verifies its CRC. readEntries then fills the store and rejects bad entries. buildResourceTrailer
 * writes the same layout in ascending ID order, and both directions share crc32Of.
 */
#include "files/resource_store.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>
#include <utility>

#include "bytes/little_endian.h"
#include "files/own_program.h"
#include "files/path_text.h"
#include "files/regular_file.h"

namespace kzisp {

namespace {

// Eight characters, so the version starts at footer offset 8; the string_view excludes the
// terminating null.
constexpr std::string_view kMagic = "KZISPPKG";
constexpr uint32_t kVersion = 1;
// Offset 28: the CRC occupies the last four bytes of the 32-byte footer.
constexpr std::size_t kCrcField = kResourceFooterSize - 4;

// Reads exactly out.size() bytes at `offset`; false on any shortfall.
using ReadAt = std::function<bool(uint64_t offset, std::span<uint8_t> out)>;

ResourceTrailerRead failure(ResourceTrailerStatus status, std::string reason) {
    ResourceTrailerRead r;
    r.status = status;
    r.reason = std::move(reason);
    return r;
}

ResourceTrailerRead corrupt(std::string reason) {
    return failure(ResourceTrailerStatus::Corrupt, "damaged resource trailer: " + reason);
}

struct Footer {
    uint32_t version, count, directoryOffset, trailerSize, crc;
};

Footer readFooter(std::span<const uint8_t> f) {
    // Footer offsets: magic 0–7, version 8, count 12, directory offset 16, trailer size 20,
    // reserved 24 (not read here), CRC 28.
    return {loadLe32(f, 8), loadLe32(f, 12), loadLe32(f, 16), loadLe32(f, 20),
            loadLe32(f, kCrcField)};
}

// The footer's numbers must describe a trailer that fits the file and the caps, with the
// directory right before the footer; checked before a single blob byte is read.
std::string checkFooter(const Footer& f, uint64_t fileSize) {
    if (f.version != kVersion) return "version " + std::to_string(f.version) + " is unknown";
    if (f.trailerSize > fileSize || f.trailerSize > kMaxResourceTrailerSize)
        return "its size exceeds the file or the limit";
    if (f.count > kMaxResourceCount) return "more than 64 resources";
    // Computed in 64 bits so large values cannot wrap. E.g. 2 resources with the directory at
    // offset 100 end at 124, so trailerSize must be 156; this equality also ensures trailerSize is
    // at least 32.
    const uint64_t directoryEnd =
        uint64_t{f.directoryOffset} + uint64_t{f.count} * kResourceEntrySize;
    if (directoryEnd + kResourceFooterSize != f.trailerSize) return "the directory is misplaced";
    return {};
}

struct Entry {
    uint32_t id, offset, size;
};

// Fills `store` from a trailer whose footer checked out; a reason when an entry is bad.
std::string readEntries(std::span<const uint8_t> trailer, const Footer& f, ResourceStore& store) {
    std::vector<Entry> entries;
    for (uint32_t i = 0; i < f.count; ++i) {
        // Fits in size_t, because checkFooter has already tied directoryOffset + count*12 + 32 to
        // trailerSize, which is bounded by the cap.
        const std::size_t at = f.directoryOffset + std::size_t{i} * kResourceEntrySize;
        const Entry e{loadLe32(trailer, at), loadLe32(trailer, at + 4), loadLe32(trailer, at + 8)};
        // Blobs occupy [0, directoryOffset); e.g. offset 90 with size 20 and directoryOffset 100
        // is refused.
        if (uint64_t{e.offset} + e.size > f.directoryOffset)
            return "resource " + std::to_string(e.id) + " lies outside the blobs";
        if (store.find(e.id)) return "resource " + std::to_string(e.id) + " appears twice";
        // The store fills while later checks are still pending. On any failure readTrailer returns
        // a fresh result from corrupt(), so the partly filled store is dropped.
        store.set(e.id, {trailer.begin() + e.offset, trailer.begin() + e.offset + e.size});
        if (e.size > 0) entries.push_back(e);  // an empty blob occupies no bytes
    }
    // After sorting by offset, only neighbours need comparing: blobs at offset 0 with size 10 and
    // at offset 8 with size 4 overlap because 0+10 > 8.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.offset < b.offset; });
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (uint64_t{entries[i - 1].offset} + entries[i - 1].size > entries[i].offset)
            return "resources " + std::to_string(entries[i - 1].id) + " and " +
                   std::to_string(entries[i].id) + " overlap";
    }
    return {};
}

ResourceTrailerRead readTrailer(uint64_t fileSize, const ReadAt& readAt) {
    ResourceTrailerRead r;
    r.status = ResourceTrailerStatus::Absent;
    r.programSize = fileSize;
    // A file too short to hold a footer has no trailer, and the whole file counts as the program.
    if (fileSize < kResourceFooterSize) return r;
    std::array<uint8_t, kResourceFooterSize> footerBytes{};
    if (!readAt(fileSize - kResourceFooterSize, footerBytes))
        return failure(ResourceTrailerStatus::Unreadable, "cannot read the end of the file");
    // Without the magic the file carries no resources; r stays Absent, with programSize equal to
    // the whole file.
    if (!std::equal(kMagic.begin(), kMagic.end(), footerBytes.begin())) return r;

    const Footer f = readFooter(footerBytes);
    if (std::string why = checkFooter(f, fileSize); !why.empty()) return corrupt(why);
    // Allocated only after checkFooter has passed, so the size is bounded by
    // kMaxResourceTrailerSize.
    std::vector<uint8_t> trailer(f.trailerSize);
    if (!readAt(fileSize - f.trailerSize, trailer))
        return failure(ResourceTrailerStatus::Unreadable, "cannot read the resource trailer");
    // The CRC covers everything except its own field; trailerSize is at least 32 here, so size - 4
    // cannot underflow.
    if (crc32Of(std::span(trailer).first(trailer.size() - 4)) != f.crc)
        return corrupt("its checksum does not match");
    if (std::string why = readEntries(trailer, f, r.store); !why.empty()) return corrupt(why);
    r.status = ResourceTrailerStatus::Found;
    r.programSize = fileSize - f.trailerSize;
    return r;
}

}  // namespace

std::optional<std::span<const uint8_t>> ResourceStore::find(uint32_t id) const {
    const auto it = blobs_.find(id);
    if (it == blobs_.end()) return std::nullopt;
    // The view points into the stored vector; calling set on the same ID replaces that vector and
    // leaves the view dangling.
    return std::span<const uint8_t>(it->second);
}

void ResourceStore::set(uint32_t id, std::vector<uint8_t> bytes) {
    // A repeated ID replaces the earlier bytes; readEntries refuses repeats before it reaches this
    // call.
    blobs_[id] = std::move(bytes);
}

std::vector<uint32_t> ResourceStore::ids() const {
    std::vector<uint32_t> out;
    for (const auto& [id, bytes] : blobs_) out.push_back(id);
    return out;
}

ResourceTrailerRead readResourceTrailer(std::span<const uint8_t> file) {
    return readTrailer(file.size(), [file](uint64_t offset, std::span<uint8_t> out) {
        // Checks offset first, then compares out's size with the remainder, so no addition can
        // overflow.
        if (offset > file.size() || out.size() > file.size() - offset) return false;
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
        return true;
    });
}

ResourceTrailerRead readOwnResourceTrailer() {
    const std::filesystem::path self = ownProgramPath();
    if (self.empty()) {
        return failure(ResourceTrailerStatus::Unreadable,
                       "cannot read this program's own file: the system does not say where it is");
    }
    return readResourceTrailer(self);
}

ResourceTrailerRead readResourceTrailer(const std::filesystem::path& path) {
    // A FIFO planted where a program is expected must not hang us.
    const RegularFile file = RegularFile::open(path);
    if (!file.isOpen()) {
        return failure(ResourceTrailerStatus::Unreadable,
                       "cannot read " + utf8Of(path) + ": " + file.error());
    }
    // file is captured by reference, and it outlives readTrailer, which finishes before this
    // function returns.
    return readTrailer(file.size(), [&file](uint64_t offset, std::span<uint8_t> out) {
        return file.readAt(offset, out);
    });
}

std::vector<uint8_t> buildResourceTrailer(const ResourceStore& store) {
    const std::vector<uint32_t> ids = store.ids();
    if (ids.size() > kMaxResourceCount) return {};
    std::vector<uint8_t> trailer;
    std::vector<Entry> entries;
    for (uint32_t id : ids) {
        const std::span<const uint8_t> blob = *store.find(id);
        // Checked before each append, so every blob offset stored as u32 below stays under the
        // cap.
        if (trailer.size() + blob.size() > kMaxResourceTrailerSize) return {};
        entries.push_back(
            {id, static_cast<uint32_t>(trailer.size()), static_cast<uint32_t>(blob.size())});
        trailer.insert(trailer.end(), blob.begin(), blob.end());
    }
    const auto directoryOffset = static_cast<uint32_t>(trailer.size());
    const std::size_t total =
        trailer.size() + entries.size() * kResourceEntrySize + kResourceFooterSize;
    // The cap also covers the directory and footer, matching the limit checkFooter enforces on
    // reading.
    if (total > kMaxResourceTrailerSize) return {};
    trailer.resize(total);
    std::size_t at = directoryOffset;
    for (const Entry& e : entries) {
        storeLe32(trailer, at, e.id);
        storeLe32(trailer, at + 4, e.offset);
        storeLe32(trailer, at + 8, e.size);
        at += kResourceEntrySize;
    }
    // at now points just past the directory, where the 32-byte footer begins.
    std::copy(kMagic.begin(), kMagic.end(), trailer.begin() + static_cast<std::ptrdiff_t>(at));
    storeLe32(trailer, at + 8, kVersion);
    storeLe32(trailer, at + 12, static_cast<uint32_t>(entries.size()));
    storeLe32(trailer, at + 16, directoryOffset);
    storeLe32(trailer, at + 20, static_cast<uint32_t>(total));
    // The reserved field is written as zero and, like every other byte before the CRC, is covered
    // by it.
    storeLe32(trailer, at + 24, 0);
    // Computed last, over every byte before the CRC field, including the reserved zero.
    storeLe32(trailer, at + kCrcField, crc32Of(std::span(trailer).first(total - 4)));
    return trailer;
}

uint32_t crc32Of(std::span<const uint8_t> bytes, uint32_t crc) {
    // Built once on first use as a function-local static, with one entry per byte value produced
    // by eight shift-and-xor steps.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Inverting on entry and on exit lets a returned value be passed back as crc to continue over
    // the next span; the default of 0 starts a fresh CRC.
    crc = ~crc;
    for (uint8_t b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

}  // namespace kzisp
