/*
 * Checks the image helpers against hand-worked numbers: the 32-bit byte sum, the 16-bit
 * little-endian word sum, the conversion of chip addresses to buffer offsets, the per-chip blank
 * fill value, and the flash layouts' reach. The word sum adds bytes in pairs, low byte first,
 * wrapping modulo 65,536. An odd last byte counts as a word whose high byte is zero. imageOffsetOf
 * returns 64 bits, so a large word address is doubled without wrapping. The layout test uses that
 * offset to prove every read a layout implies ends inside kFirmwareImageSize.
 */
#include "image/firmware_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/chip_catalogue.h"

namespace kzisp {
namespace {

// Copies the characters as bytes, without adding a terminator.
std::vector<uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

// One row of the checksum table: the input and both sums expected for it.
struct SumCase {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t byteSum;
    uint16_t wordSum;
};

// Worked case "abc": the byte sum is 0x61 + 0x62 + 0x63 = 0x126, and the word sum is the word
// 0x6261 plus the lone 0x63 as 0x0063. For 64 KiB of 0xFF, 65,536 × 0xFF = 0xFF0000, and 32,768
// words of 0xFFFF sum to −32,768 ≡ 0x8000.
TEST(ImageChecksums, TableOfEdgeCases) {
    const std::vector<SumCase> cases{
        {"empty", {}, 0, 0},
        {"abc (odd count)", bytesOf("abc"), 0x126, 0x6261 + 0x63},
        {"ab is one little-endian word", bytesOf("ab"), 0xC3, 0x6261},
        {"word sum wraps", {0xFF, 0xFF, 0xFF, 0xFF}, 0x3FC, 0xFFFE},
        {"single byte", {0x80}, 0x80, 0x0080},
        {"64 KiB of 0xFF", std::vector<uint8_t>(65536, 0xFF), 0xFF0000, 0x8000},
    };
    for (const SumCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(imageByteSum(c.bytes), c.byteSum);
        EXPECT_EQ(imageWordSum(c.bytes), c.wordSum);
    }
    // Cut to 16 bits, the byte sum of 64 KiB of 0xFF is 0, the same as an empty range; only the
    // full 32-bit value tells them apart.
    EXPECT_EQ(imageByteSum(std::vector<uint8_t>(65536, 0xFF)) & 0xFFFF, 0u);
}

TEST(ImageChecksums, OddCountStopsAtTheEndOfTheRange) {
    // The byte after the range is a trap: reading it as the last word's high byte
    // would turn 0x0204 into 0xAC04.
    const std::vector<uint8_t> buffer{0x01, 0x02, 0x03, 0xAA};
    const std::span<const uint8_t> range(buffer.data(), 3);
    EXPECT_EQ(imageWordSum(range), 0x0204);
    EXPECT_EQ(imageByteSum(range), 0x06u);
}

TEST(ImageChecksums, WholeImageSums) {
    auto image = std::make_unique<FirmwareImage>();
    image->fill(0xFF);
    // The product fits in 32 bits because the buffer is 256 KiB: 0xFF × 0x40000 = 0x3FC0000.
    EXPECT_EQ(imageByteSum(image->data), 0xFFu * kFirmwareImageSize);
    // 131,072 words of 0xFFFF: 131,072 × (−1) ≡ 0 modulo 65,536.
    EXPECT_EQ(imageWordSum(image->data), 0);
    // The last byte is the high byte of the last word, so that word drops from 0xFFFF to 0xFEFF.
    // The sum falls by 0x100, from 0 to 0xFF00.
    image->data[kFirmwareImageSize - 1] = 0xFE;
    EXPECT_EQ(imageWordSum(image->data), 0xFF00);
}

// A Word16 address is doubled (0x27FC becomes 0x4FF8); a Byte address is used as it is.
TEST(ImageOffsets, WordAddressesCountTwoBytesByteAddressesOne) {
    struct Case {
        AddressUnit unit;
        uint32_t address;
        uint64_t offset;
    };
    const Case cases[] = {
        {AddressUnit::Word16, 0, 0},
        {AddressUnit::Word16, 0x27FC, 0x4FF8},
        {AddressUnit::Word16, 0xFFFFFFFF, 0x1FFFFFFFEull},  // no 32-bit wrap into the buffer
        {AddressUnit::Byte, 0x7801, 0x7801},
        {AddressUnit::Byte, 0xFFFFFFFF, 0xFFFFFFFFull},
        {AddressUnit::Byte, 0x3004, 0x3004},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(imageOffsetOf(c.unit, c.address), c.offset) << "address " << c.address;
    }
}

// Exactly two record indices erase to 0x00. The named lookups show that KZR3088x and KZR3055xB are
// those two. An index one past the table still gets 0xFF.
TEST(ImageBlankFill, OnlyRecordsThirteenAndFourteenEraseToZero) {
    for (uint32_t i = 0; i < kChipRecordCount; ++i) {
        EXPECT_EQ(blankFillValue(i), (i == 13 || i == 14) ? 0x00 : 0xFF) << "record " << i;
    }
    EXPECT_EQ(blankFillValue(lookupChipIndex("KZR3088x")), 0x00);
    EXPECT_EQ(blankFillValue(lookupChipIndex("KZR3055xB")), 0x00);
    EXPECT_EQ(blankFillValue(lookupChipIndex("KZR3011x")), 0xFF);
    EXPECT_EQ(blankFillValue(kChipRecordCount), 0xFF);

    // The second fill must replace every byte of the first, not just the bytes that differ.
    auto image = std::make_unique<FirmwareImage>();
    image->fill(0xFF);
    image->fill(blankFillValue(lookupChipIndex("KZR3088x")));
    EXPECT_TRUE(
        std::all_of(image->data.begin(), image->data.end(), [](uint8_t b) { return b == 0; }));
}

TEST(ImageLayouts, EveryLayoutReadsInsideTheBuffer) {
    // The sequences read the version word, the code option and up to 64 bytes per packet
    // from the image at the places a layout gives; all of them must stay in the buffer.
    for (const FlashLayout& layout : kFlashLayouts) {
        SCOPED_TRACE(layout.index);
        EXPECT_LE(layout.imageLength, kFirmwareImageSize);
        EXPECT_LE(layout.checksumLength, kFirmwareImageSize);
        // The version word's 4 bytes and the code option's 8 bytes are checked at offsets taken as
        // 16-bit word addresses.
        EXPECT_LE(imageOffsetOf(AddressUnit::Word16, layout.versionAddress) + 4,
                  kFirmwareImageSize);
        EXPECT_LE(imageOffsetOf(AddressUnit::Word16, layout.codeOptionAddress) + 8,
                  kFirmwareImageSize);
        // 64ull keeps the product in 64 bits, so a large packetCount cannot wrap below the buffer
        // size.
        EXPECT_LE(64ull * layout.packetCount, kFirmwareImageSize);
    }
}

}  // namespace
}  // namespace kzisp
