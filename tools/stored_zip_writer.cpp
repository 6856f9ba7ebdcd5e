/*
 * Builds an uncompressed zip archive in memory. writeStoredZip writes each entry's local header,
 * name and raw bytes in input order, keeping each header's offset and the CRC-32 of its data. It
 * then writes one central record per entry in the same order, followed by the end record that
 * locates that directory. storeCommon fills the 26 bytes both header kinds share, so the local and
 * central copies of an entry carry identical fields. Offsets and sizes are narrowed to 32 bits and
 * entry counts to 16, and no zip64 records are written.
 */
#include "stored_zip_writer.h"

#include <zlib.h>

#include "bytes/little_endian.h"

namespace kzisp::tools {

namespace {

constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint16_t kVersionNeeded = 20;
constexpr uint32_t kDosFolderAttribute = 0x10;

struct Placed {
    uint32_t offset;
    uint32_t crc;
};

// Zero-fills room for a fixed-size header and returns the index where it starts, so callers can
// store fields at fixed offsets from it.
std::size_t grow(std::vector<uint8_t>& out, std::size_t size) {
    const std::size_t at = out.size();
    out.resize(at + size);
    return at;
}

void append(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

bool isFolder(const StoredZipEntry& e) {
    return !e.name.empty() && (e.name.back() == '/' || e.name.back() == '\\');
}

uint32_t crcOf(const std::vector<uint8_t>& data) {
    const uLong start = crc32(0L, Z_NULL, 0);
    return static_cast<uint32_t>(crc32(start, data.data(), static_cast<uInt>(data.size())));
}

// The fields local and central headers share, from "version needed" to the name length.
void storeCommon(std::vector<uint8_t>& out, std::size_t at, const StoredZipEntry& e, uint32_t crc) {
    const auto size = static_cast<uint32_t>(e.data.size());
    storeLe16(out, at, kVersionNeeded);
    storeLe16(out, at + 2, 0);  // flags
    storeLe16(out, at + 4, 0);  // stored
    // The DOS time is the low 16 bits of dosDateTime and comes before the date, which is the high
    // 16 bits.
    storeLe16(out, at + 6, static_cast<uint16_t>(e.dosDateTime));
    storeLe16(out, at + 8, static_cast<uint16_t>(e.dosDateTime >> 16));
    storeLe32(out, at + 10, crc);
    storeLe32(out, at + 14, size);
    // declaredSize replaces only the uncompressed-size field; the compressed size at offset 14
    // always matches the bytes actually written.
    storeLe32(out, at + 18, e.declaredSize.value_or(size));
    storeLe16(out, at + 22, static_cast<uint16_t>(e.name.size()));
    storeLe16(out, at + 24, 0);  // extra field length
}

Placed writeLocal(std::vector<uint8_t>& out, const StoredZipEntry& e) {
    // The offset is taken before the header grows, so it points at this entry's signature; the
    // central record stores it at offset 42.
    const Placed placed{static_cast<uint32_t>(out.size()), crcOf(e.data)};
    // 30 bytes hold the 4-byte signature plus the 26 shared bytes; the name and data follow
    // directly, with no extra field.
    const std::size_t at = grow(out, 30);
    storeLe32(out, at, kLocalSignature);
    storeCommon(out, at + 4, e, placed.crc);
    append(out, e.name);
    out.insert(out.end(), e.data.begin(), e.data.end());
    return placed;
}

void writeCentral(std::vector<uint8_t>& out, const StoredZipEntry& e, const Placed& placed) {
    // 46 bytes: signature 4, made-by 2, shared 26, comment length, disk and internal attributes 6,
    // external attributes 4, offset 4.
    const std::size_t at = grow(out, 46);
    storeLe32(out, at, kCentralSignature);
    // A high byte of 3 marks the entry as made on Unix, so the st_mode in the external attributes
    // applies; here that gives 0x0314.
    const uint16_t madeBy = e.unixMode ? uint16_t{(3 << 8) | kVersionNeeded} : kVersionNeeded;
    storeLe16(out, at + 4, madeBy);
    storeCommon(out, at + 6, e, placed.crc);
    storeLe16(out, at + 32, 0);  // comment length
    storeLe16(out, at + 34, 0);  // disk
    storeLe16(out, at + 36, 0);  // internal attributes
    const uint32_t dos = isFolder(e) ? kDosFolderAttribute : 0;
    // st_mode goes in the high 16 bits and the DOS folder bit in the low bits. For example, a
    // folder with mode 040755 gives 0x41ED0010.
    storeLe32(out, at + 38, e.unixMode ? (*e.unixMode << 16) | dos : dos);
    storeLe32(out, at + 42, placed.offset);
    append(out, e.name);
}

}  // namespace

uint32_t dosDateTime(int year, int month, int day, int hour, int minute, int second) {
    // The year is stored as an offset from 1980 in bits 9 to 15, with the month in bits 5 to 8 and
    // the day in bits 0 to 4.
    const auto date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day);
    // Seconds are stored halved, so 59 becomes 29 and an odd second rounds down.
    const auto time = static_cast<uint32_t>((hour << 11) | (minute << 5) | (second / 2));
    return (date << 16) | time;
}

std::vector<uint8_t> writeStoredZip(const std::vector<StoredZipEntry>& entries) {
    std::vector<uint8_t> out;
    std::vector<Placed> placed;
    for (const StoredZipEntry& e : entries) placed.push_back(writeLocal(out, e));
    // The central directory starts right after the last entry's data; the end record stores this
    // offset.
    const auto centralStart = static_cast<uint32_t>(out.size());
    for (std::size_t i = 0; i < entries.size(); ++i) writeCentral(out, entries[i], placed[i]);
    const auto centralSize = static_cast<uint32_t>(out.size() - centralStart);
    const std::size_t at = grow(out, 22);
    storeLe32(out, at, kEndSignature);
    // Disk numbers are zero because the archive is always written as a single part.
    storeLe16(out, at + 4, 0);
    storeLe16(out, at + 6, 0);
    storeLe16(out, at + 8, static_cast<uint16_t>(entries.size()));
    storeLe16(out, at + 10, static_cast<uint16_t>(entries.size()));
    storeLe32(out, at + 12, centralSize);
    storeLe32(out, at + 16, centralStart);
    storeLe16(out, at + 20, 0);  // comment length
    return out;
}

}  // namespace kzisp::tools
