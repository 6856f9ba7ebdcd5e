// The one in-memory copy of the firmware the next run writes, and the two checksums
// the programming sequences compare with the sums the device reports.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kzisp {

struct ChipRecord;
struct FlashLayout;
enum class AddressUnit : uint8_t;

inline constexpr std::size_t kFirmwareImageSize = 0x40000;  // 262,144 bytes

struct FirmwareImage {
    std::array<uint8_t, kFirmwareImageSize> data{};

    void fill(uint8_t value) { data.fill(value); }
    uint8_t* bytes() { return data.data(); }
    const uint8_t* bytes() const { return data.data(); }
};

// Sum of the bytes, each 0..255. Callers keeping a 16-bit checksum take the low half.
uint32_t imageByteSum(std::span<const uint8_t> bytes);

// Sum of little-endian 16-bit words modulo 65,536. An odd trailing byte counts as a
// word whose high byte is 0.
uint16_t imageWordSum(std::span<const uint8_t> bytes);

// Image offset of a chip address: 2·A for 16-bit program words (low byte first), A for bytes.
uint64_t imageOffsetOf(AddressUnit unit, uint32_t chipAddress);

// Image bytes [begin, end): what a chip's data packets carry.
struct ImageSpan {
    uint64_t begin = 0;
    uint64_t end = 0;
    bool holds(uint64_t offset, uint64_t length) const {
        return offset >= begin && offset <= end && length <= end - offset;
    }
};

// The bytes the data packets of `record` carry with `layout`, from the first data packet's
// chip address on: the rest of the image never reaches the chip's main flash.
ImageSpan programmedImageSpan(const ChipRecord& record, const FlashLayout& layout);

// The bytes every layout the chip may turn out to have (one per revision its record
// programs) carries: what is known to reach the chip before its revision is read.
ImageSpan programmedImageSpanOfEveryRevision(uint32_t recordIndex);

// Value the HEX and BIN loaders fill the whole image with before reading a file:
// 0x00 for records 13 and 14, 0xFF for every other record.
uint8_t blankFillValue(uint32_t recordIndex);

}  // namespace kzisp
