/*
 * Checks readBinFile, which copies a raw binary file to offset 0 of the firmware image and fills
 * the remaining bytes with the blank value of the chosen chip. It takes bytes in memory or a path.
 * Empty or oversized input is refused, and a path that cannot be read reports OpenFailed. Each of
 * these happens after the fill, so the image is left blank rather than holding old contents. The
 * fixture supplies the image, the scratch files and the allEqual checks.
 */
#include "image/bin_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "catalogue/chip_catalogue.h"
#include "image_reader_fixture.h"

namespace kzisp {
namespace {

// Values cycle through 1..253 and are never 0x00 or 0xFF, so copied bytes cannot pass for either
// blank value.
std::vector<uint8_t> pattern(std::size_t size) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i % 253 + 1);
    return bytes;
}

class BinReader : public ImageReaderTest {
  protected:
    void SetUp() override {
        ImageReaderTest::SetUp();
        // 0x5A is neither blank value, so a run that skips the fill leaves visible traces.
        image->fill(0x5A);
    }
};

TEST_F(BinReader, CopiesToOffsetZeroOverTheChipsBlankValue) {
    struct Case {
        const char* chip;
        uint8_t blank;
    };
    const std::vector<uint8_t> file = pattern(0x1234);
    for (const Case& c : {Case{"KZR3088x", 0x00}, Case{"KZR3011x", 0xFF}}) {
        SCOPED_TRACE(c.chip);
        // The image is refilled each round, since the previous chip's run left its own blank
        // behind.
        image->fill(0x5A);
        const ImageLoadResult result = readBinFile(file, lookupChipIndex(c.chip), *image);
        ASSERT_TRUE(result.loaded()) << result.reason;
        EXPECT_EQ(result.bytesCopied, file.size());
        EXPECT_TRUE(std::equal(file.begin(), file.end(), image->data.begin()));
        // From the end of the file up to the image size, every byte holds the chip's blank value.
        EXPECT_TRUE(allEqual(file.size(), kFirmwareImageSize, c.blank));
    }
}

TEST_F(BinReader, ExactlyTheImageSizeLoadsOneByteMoreIsRefused) {
    const std::vector<uint8_t> full = pattern(kFirmwareImageSize);
    // A file of exactly kFirmwareImageSize bytes is the largest that loads.
    ASSERT_TRUE(readBinFile(full, lookupChipIndex("KZR31210"), *image).loaded());
    EXPECT_TRUE(std::equal(full.begin(), full.end(), image->data.begin()));

    const ImageLoadResult tooLarge =
        readBinFile(pattern(kFirmwareImageSize + 1), lookupChipIndex("KZR31210"), *image);
    EXPECT_EQ(tooLarge.status, ImageLoadStatus::Refused);
    EXPECT_NE(tooLarge.reason.find("larger than"), std::string::npos);
    // The refused file still leaves the fill in place, so the fill runs before the size check.
    EXPECT_TRUE(allEqual(0xFF)) << "nothing of an oversized file is kept";
}

TEST_F(BinReader, EmptyFileIsRefusedAndLeavesTheImageBlank) {
    const ImageLoadResult result = readBinFile(std::vector<uint8_t>{}, 13, *image);
    EXPECT_EQ(result.status, ImageLoadStatus::Refused);
    // The image ends all 0x00 rather than 0x5A, so the fill ran before the empty file was refused.
    EXPECT_TRUE(allEqual(0x00));
}

TEST_F(BinReader, PathForm) {
    const std::vector<uint8_t> file = pattern(0x300);
    const ImageLoadResult result =
        readBinFile(writeScratch("fw.bin", file), lookupChipIndex("KZR3011x"), *image);
    ASSERT_TRUE(result.loaded()) << result.reason;
    EXPECT_TRUE(std::equal(file.begin(), file.end(), image->data.begin()));

    const ImageLoadResult tooLarge =
        readBinFile(writeScratch("big.bin", pattern(kFirmwareImageSize + 1)),
                    lookupChipIndex("KZR3011x"), *image);
    EXPECT_EQ(tooLarge.status, ImageLoadStatus::Refused);
    // The path form also fills the image before it refuses an oversized file.
    EXPECT_TRUE(allEqual(0xFF));

    image->fill(0x5A);
    const ImageLoadResult missing = readBinFile(missingFile(), lookupChipIndex("KZR3088x"), *image);
    EXPECT_EQ(missing.status, ImageLoadStatus::OpenFailed);
    EXPECT_TRUE(allEqual(0x00)) << "the fill comes before the file is opened";

    const ImageLoadResult folderRead = readBinFile(folder(), lookupChipIndex("KZR3011x"), *image);
    EXPECT_EQ(folderRead.status, ImageLoadStatus::OpenFailed);
    // A folder cannot be read as a file: the result is OpenFailed, with a reason given.
    EXPECT_FALSE(folderRead.reason.empty());
}

}  // namespace
}  // namespace kzisp
