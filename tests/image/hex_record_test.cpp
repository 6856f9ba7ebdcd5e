/*
 * Tests parseHexRecord on single lines. The first character is not checked. The count, address and
 * type are hex digits in either case, and the line must hold as many data digit pairs as the count
 * announces. A checksum is taken only when a further digit pair follows; text after that is
 * ignored, and nothing past the end of the view is read. On failure the function returns false and
 * writes a reason into error.
 */
#include "image/hex_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kzisp {
namespace {

// Worked checksum: 0x03 + 0xA1 + 0xB2 + 0x00 + 0x0A + 0xBC + 0xDE = 762, which is 0xFA modulo 256.
// Its two's complement is 0x06, which matches the record's last pair.
TEST(HexRecord, DecodesFieldsInEitherCase) {
    HexRecord record;
    std::string error;
    ASSERT_TRUE(parseHexRecord(":03A1b2000aBcDe06", record, error)) << error;
    EXPECT_EQ(record.count, 3);
    EXPECT_EQ(record.address, 0xA1B2);
    EXPECT_TRUE(record.isType(HexRecordType::Data));
    EXPECT_EQ(record.data[0], 0x0A);
    EXPECT_EQ(record.data[1], 0xBC);
    EXPECT_EQ(record.data[2], 0xDE);
    ASSERT_TRUE(record.hasChecksum);
    EXPECT_EQ(record.checksum, 0x06);
    EXPECT_EQ(record.expectedChecksum(), 0x06);
}

TEST(HexRecord, StartCharacterAndTrailingTextAreNotRead) {
    HexRecord record;
    std::string error;
    ASSERT_TRUE(parseHexRecord("X0100000041 trailing words", record, error)) << error;
    EXPECT_EQ(record.count, 1);
    EXPECT_EQ(record.data[0], 0x41);
    EXPECT_FALSE(record.hasChecksum);  // " t" is no digit pair

    ASSERT_TRUE(parseHexRecord(":00000001FF", record, error));
    EXPECT_TRUE(record.isType(HexRecordType::EndOfFile));
    // The only byte summed is the type 0x01, and its two's complement modulo 256 is 0xFF.
    EXPECT_EQ(record.expectedChecksum(), 0xFF);
}

// A line needs a start character and eight header digits before any data length is judged. Shorter
// or non-hex headers get the generic reason, and a data shortfall reports the pairs that are
// present.
TEST(HexRecord, RefusesLinesThatAreNotWholeRecords) {
    struct Case {
        const char* line;
        const char* reason;
    };
    const Case cases[] = {
        {"", "not an Intel HEX record"},
        {":", "not an Intel HEX record"},
        {":1000000", "not an Intel HEX record"},  // seven header digits
        {":10G00000", "not an Intel HEX record"},
        {":0200000041", "announces 2 data bytes but holds only 1"},
        {":020000004", "announces 2 data bytes but holds only 0"},  // odd digit
        {":0200000041-1", "announces 2 data bytes but holds only 1"},
        {":FF000000", "announces 255 data bytes but holds only 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        HexRecord record;
        std::string error;
        EXPECT_FALSE(parseHexRecord(c.line, record, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(HexRecord, NeverReadsPastTheLine) {
    // The digits after the view's end belong to the next line: a parser reading on would
    // accept the record with 0x42 as its second byte.
    const std::string buffer = ":02000000414242";
    const std::string_view line(buffer.data(), 11);  // ":0200000041"
    HexRecord record;
    std::string error;
    EXPECT_FALSE(parseHexRecord(line, record, error));

    // Exactly long enough for the data, one digit short of a checksum.
    ASSERT_TRUE(parseHexRecord(std::string_view(buffer.data(), 14), record, error));
    EXPECT_EQ(record.data[1], 0x42);
    EXPECT_FALSE(record.hasChecksum);
}

// 255 is the largest count one byte can announce; the record carries all 255 pairs and no
// checksum.
TEST(HexRecord, LargestRecord) {
    std::string line = ":FF123400";
    for (int k = 0; k < 255; ++k) line += "5A";
    HexRecord record;
    std::string error;
    ASSERT_TRUE(parseHexRecord(line, record, error)) << error;
    EXPECT_EQ(record.count, 255);
    EXPECT_EQ(record.data[254], 0x5A);
}

}  // namespace
}  // namespace kzisp
