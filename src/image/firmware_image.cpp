#include "image/firmware_image.h"

#include "bytes/little_endian.h"
#include "catalogue/chip_catalogue.h"

namespace kzisp {

uint32_t imageByteSum(std::span<const uint8_t> bytes) {
    uint32_t sum = 0;
    for (const uint8_t b : bytes) sum += b;
    return sum;
}

uint16_t imageWordSum(std::span<const uint8_t> bytes) {
    uint32_t sum = 0;
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) sum += loadLe16(bytes, i);
    // A stepping loop that waits for i to hit an odd count exactly never ends and runs off
    // the buffer; the lone last byte is taken as a word with a zero high byte instead.
    if (i < bytes.size()) sum += bytes[i];
    return static_cast<uint16_t>(sum);
}

uint64_t imageOffsetOf(int32_t family, uint32_t chipAddress) {
    // Family 0 counts 16-bit program words; the others count bytes.
    return family == 0 ? uint64_t{2} * chipAddress : uint64_t{chipAddress};
}

uint8_t blankFillValue(uint32_t recordIndex) {
    const auto& records = chipRecordDefaults();
    return recordIndex < records.size() ? records[recordIndex].blankFill : uint8_t{0xFF};
}

}  // namespace kzisp
