/*
 * Drives readHexFile over golden files and inline text into the fixture's heap image, for a chosen
 * chip. Before any record is placed, the reader fills the whole image with the chip's blank value,
 * and it does so even when the file cannot be opened. Extended linear and segment bases are used
 * when they land inside the image; otherwise records keep their 16-bit addresses. A marked line
 * and the line after it are skipped, and a 0x1A byte ends the text. Records after an end-of-file
 * record still load. Checksum mismatches and overwrites are only warnings, and their number is
 * capped. A malformed line refuses the whole file by line number and leaves only the blank fill.
 */
#include "image/hex_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "catalogue/chip_catalogue.h"
#include "image_reader_fixture.h"

namespace kzisp {
namespace {

using ::testing::HasSubstr;

// Each read goes into the fixture's image, so a test reads at() after the call.
class HexReader : public ImageReaderTest {
  protected:
    // KZR31210 is the default chip. Tests that depend on the fill value or on the image's end name
    // their own chip.
    ImageLoadResult readGolden(const std::string& name, const char* chip = "KZR31210") {
        return readHexFile(golden(name), lookupChipIndex(chip), *image);
    }
    ImageLoadResult readText(std::string_view text, const char* chip = "KZR31210") {
        return readHexFile(bytesOf(text), lookupChipIndex(chip), *image);
    }
    uint8_t at(std::size_t offset) const { return image->data[offset]; }
};

// The three records give 4 + 4 + 16 bytes. The last record fills 0x3FFF0 to 0x3FFFF, the final 16
// bytes of the 256 KiB buffer.
TEST_F(HexReader, ExtendedLinearAddressesPlaceDataAboveSixtyFourKiB) {
    const ImageLoadResult result = readGolden("linear_above_64k.hex");
    ASSERT_TRUE(result.loaded()) << result.reason;
    EXPECT_TRUE(result.warnings.empty());
    EXPECT_EQ(result.bytesCopied, 4u + 4u + 16u);
    EXPECT_EQ(at(0x00000), 0x01);
    EXPECT_EQ(at(0x00003), 0x04);
    EXPECT_EQ(at(0x10000), 0x11);  // after 04 0001
    EXPECT_EQ(at(0x10003), 0x14);
    EXPECT_EQ(at(0x3FFF0), 0xA0);  // after 04 0003, up to the last byte of the buffer
    EXPECT_EQ(at(0x3FFFF), 0xAF);
    // Folding to 16-bit addresses would have put them here.
    EXPECT_EQ(at(0x0FFF0), 0xFF);
    // The gap between the second and third records keeps the blank fill.
    EXPECT_TRUE(allEqual(0x10004, 0x3FFF0, 0xFF));
}

// This file's base address falls outside the image, so its records land at their 16-bit addresses;
// three bytes in all are copied.
TEST_F(HexReader, FlashBaseOutsideTheImageKeepsSixteenBitAddresses) {
    const ImageLoadResult result = readGolden("flash_base.hex");
    ASSERT_TRUE(result.loaded()) << result.reason;
    EXPECT_EQ(at(0x0000), 0xAA);
    EXPECT_EQ(at(0x0001), 0xBB);
    EXPECT_EQ(at(0x0100), 0xCC);
    EXPECT_EQ(result.bytesCopied, 3u);
}

TEST_F(HexReader, ExtendedSegmentAddresses) {
    const ImageLoadResult result = readGolden("extended_segment.hex");
    ASSERT_TRUE(result.loaded()) << result.reason;
    EXPECT_EQ(at(0x10010), 0x21);  // segment 0x1000 → base 0x10000
    EXPECT_EQ(at(0x10011), 0x22);
    EXPECT_EQ(at(0x00010), 0xFF);
    EXPECT_EQ(at(0x00020), 0x31);  // segment 0xF000 → 0xF0020 lies beyond: 16-bit address
}

TEST_F(HexReader, FarAddressesFoldingOntoEachOtherAreReported) {
    // A 128 KiB image linked at 0x08000000: its second 64 KiB folds onto the first.
    const ImageLoadResult result =
        readText(":020000040800F2\n:0100100011DE\n:020000040801F1\n:0100100022CD\n");
    ASSERT_TRUE(result.loaded()) << result.reason;
    EXPECT_EQ(at(0x0010), 0x22);
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_THAT(result.warnings[0],
                HasSubstr("line 4: data at image offset 0x00010 overwrites 1 byte"));
    EXPECT_THAT(result.warnings[0], HasSubstr("from line 2"));
}

// skip_line.hex holds a skip marker, a DEADBEEF record after it, and four bytes at 0x10. Only
// those four are copied.
TEST_F(HexReader, SkipLineAndTheLineAfterItAreNotLoaded) {
    const ImageLoadResult result = readGolden("skip_line.hex");
    ASSERT_TRUE(result.loaded()) << result.reason;
    EXPECT_TRUE(allEqual(0x0000, 0x0004, 0xFF));  // DEADBEEF skipped
    EXPECT_EQ(at(0x0010), 0x01);
    EXPECT_EQ(at(0x0013), 0x04);
    EXPECT_EQ(result.bytesCopied, 4u);
}

// Only an exact, case-sensitive match of the marker line, ended by LF or CR LF, starts a skip. Any
// other spelling is read as an ordinary extended address record, whose base lies outside the
// image, so the data at 0 still loads. The line after a marker is dropped without being examined,
// so a second marker or a blank line can use up the skip.
TEST_F(HexReader, SkipLineVariants) {
    const std::string data = ":0100000041BE\n";
    struct Case {
        const char* what;
        std::string text;
        bool dataLoaded;
    };
    const Case cases[] = {
        {"exact line", ":020000041FFFDC\n" + data, false},
        {"CR LF line end", ":020000041FFFDC\r\n" + data, false},
        {"trailing spaces make it an ordinary record", ":020000041FFFDC  \n" + data, true},
        {"lower case is another line", ":020000041fffdc\n" + data, true},
        {"the skipped line is not checked itself", ":020000041FFFDC\n:020000041FFFDC\n" + data,
         true},
        {"blank line after it is the one skipped", ":020000041FFFDC\n\n" + data, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The record at 0x80 after each case shows that reading goes on normally once the skip is
        // over.
        const ImageLoadResult result = readText(c.text + ":0100800042BD\n");
        ASSERT_TRUE(result.loaded()) << result.reason;
        EXPECT_EQ(at(0), c.dataLoaded ? 0x41 : 0xFF);
        EXPECT_EQ(at(0x80), 0x42);
    }
}

TEST_F(HexReader, DataAfterEndOfFileIsLoaded) {
    const ImageLoadResult result = readGolden("after_eof.hex");
    ASSERT_TRUE(result.loaded()) << result.reason;
    EXPECT_EQ(at(0x00), 0x51);
    EXPECT_EQ(at(0x20), 0x52);
}

// Older DOS and Windows tools end a text file with the byte 0x1A; nothing after it is text.
TEST_F(HexReader, DosEndOfFileByteEndsTheText) {
    // In every case the byte at 0x00 loads. The byte at 0x20 loads only when no 0x1A comes before
    // its record, including a 0x1A at the end of the first record's line.
    const struct {
        std::string text;
        uint8_t at20;  // 0xFF when the record after the 0x1A is not loaded
    } cases[] = {
        {":0100000011EE\r\n:00000001FF\r\n\x1A", 0xFF},
        {std::string(":0100000011EE\r\n\x1A\x1A\0\0garbage \xFF\xFE\n", 30), 0xFF},
        {":0100000011EE\r\n\x1A:0100200022BD\r\n", 0xFF},
        {":0100000011EE\x1A\r\n", 0xFF},
        {":0100000011EE\r\n:0100200022BD\r\n", 0x22},
    };
    for (const auto& c : cases) {
        const ImageLoadResult result = readText(c.text);
        ASSERT_TRUE(result.loaded()) << result.reason << " in " << c.text;
        EXPECT_EQ(at(0x00), 0x11) << c.text;
        EXPECT_EQ(at(0x20), c.at20) << c.text;
    }
}

// The record is still placed. The warning gives the checksum found first, then the one computed
// from the record.
TEST_F(HexReader, WrongChecksumLoadsWithAWarning) {
    const ImageLoadResult result = readGolden("bad_checksum.hex");
    ASSERT_TRUE(result.loaded()) << result.reason;
    EXPECT_EQ(at(0x40), 0x61);
    EXPECT_EQ(at(0x41), 0x62);
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_THAT(result.warnings[0], HasSubstr("line 1: checksum 0xFC should be 0xFB"));
}

TEST_F(HexReader, LastLineWithoutLineFeedIsLoaded) {
    const ImageLoadResult result = readGolden("no_final_newline.hex");  // CR LF, no final LF
    ASSERT_TRUE(result.loaded()) << result.reason;
    EXPECT_EQ(at(0x00), 0x71);
    EXPECT_EQ(at(0x30), 0x72);
    EXPECT_EQ(at(0x31), 0x73);
}

TEST_F(HexReader, OverlappingRecordsAreReportedAndTheLaterOneWins) {
    const ImageLoadResult result = readGolden("overlap.hex");
    ASSERT_TRUE(result.loaded()) << result.reason;
    EXPECT_EQ(at(0x103), 0x01);
    EXPECT_EQ(at(0x104), 0x03);
    EXPECT_EQ(at(0x10B), 0x03);
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_EQ(result.warnings[0],
              "line 3: data at image offset 0x00104 overwrites 4 bytes from line 1");
}

// A hundred records at offset 0 make 99 overwrite warnings. The list keeps 20 of them and adds one
// summary line for the other 79, so it never holds more than 21 entries.
TEST_F(HexReader, WarningsStopAtACountSoAHostileFileCannotFloodThem) {
    std::string text;
    for (int i = 0; i < 100; ++i) text += ":0100000041BE\n";
    const ImageLoadResult result = readText(text);
    ASSERT_TRUE(result.loaded());
    ASSERT_FALSE(result.warnings.empty());
    EXPECT_LE(result.warnings.size(), 21u);
    EXPECT_EQ(result.warnings.back(), "... and 79 more warnings");
}

TEST_F(HexReader, MalformedLinesRefuseTheFileByLineNumberAndLeaveItBlank) {
    const std::string good = ":0400000001020304F2\n\n";  // a loaded record, then a blank line
    struct Case {
        const char* what;
        std::string badLine;
        const char* reason;
    };
    const Case cases[] = {
        {"not a record", "hello\n", "line 3: not an Intel HEX record"},
        {"non-hex data", ":0200000041ZZ00\n", "line 3: the record announces 2"},
        {"count beyond the digits", ":1000000041BE\n", "line 3: the record announces 16"},
        {"address record of one byte", ":0100000401FA\n", "line 3: an extended address record"},
        {"data runs off the end", ":020000040003F7\n:10FFF800000000000000000000000000000000F9\n",
         "line 4: data at 0x3FFF8 runs past the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        image->fill(0x5A);
        const ImageLoadResult result = readText(good + c.badLine + ":0100800042BD\n", "KZR3011x");
        EXPECT_EQ(result.status, ImageLoadStatus::Refused);
        EXPECT_THAT(result.reason, HasSubstr(c.reason));
        EXPECT_TRUE(allEqual(0xFF)) << "records before the bad line stay in the image";
    }
}

TEST_F(HexReader, NoDataIsRefused) {
    // Each text has no data bytes at all: it is empty, holds only blank lines, only an end-of-file
    // record, a zero-length data record, or only an address record.
    for (const char* text : {"", "\n\n", ":00000001FF\n", ":0000000000\n", ":020000040001F9\n"}) {
        SCOPED_TRACE(text);
        const ImageLoadResult result = readText(text);
        EXPECT_EQ(result.status, ImageLoadStatus::Refused);
        EXPECT_EQ(result.reason, "the file holds no data records");
    }
}

// Apart from skip_line.hex's four bytes at 0x10 to 0x13, every byte must hold the chip's blank
// value, replacing the earlier 0x5A marker.
TEST_F(HexReader, FillValueDependsOnTheChip) {
    struct Case {
        const char* chip;
        uint8_t blank;
    };
    for (const Case& c : {Case{"KZR3088x", 0x00}, Case{"KZR3055xB", 0x00}, Case{"KZR3011x", 0xFF},
                          Case{"KZM32640", 0xFF}}) {
        SCOPED_TRACE(c.chip);
        image->fill(0x5A);
        ASSERT_TRUE(readGolden("skip_line.hex", c.chip).loaded());
        EXPECT_TRUE(allEqual(0, 0x10, c.blank));
        EXPECT_TRUE(allEqual(0x14, kFirmwareImageSize, c.blank));
    }
}

// The blank fill happens before the open fails, so the 0x5A marker is replaced by KZR3088x's 0x00
// fill.
TEST_F(HexReader, UnreadableFileStillLeavesTheImageBlank) {
    image->fill(0x5A);
    const ImageLoadResult result = readHexFile(missingFile(), lookupChipIndex("KZR3088x"), *image);
    EXPECT_EQ(result.status, ImageLoadStatus::OpenFailed);
    EXPECT_FALSE(result.reason.empty());
    EXPECT_TRUE(allEqual(0x00));
}

}  // namespace
}  // namespace kzisp
