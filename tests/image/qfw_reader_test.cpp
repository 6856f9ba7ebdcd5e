/*
 * Tests readQfwFile in byte and path forms. A file is a 256-byte header followed by image bytes,
 * which are copied to image offset 0. The header's text, up to its first zero byte, must contain
 * the chip name. At most the first 0x8400 file bytes are used, that is 0x8300 image bytes, and a
 * longer file adds one warning. A refused file leaves the image as it was. A successful read
 * writes only the bytes it copies and leaves the rest of the image as it was.
 */
#include "image/qfw_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image_reader_fixture.h"

namespace kzisp {
namespace {

// A QFW file of `size` bytes: `header` at offset 0 (zero-padded to 256 bytes) and image
// byte k = (k % 251) + 1, never 0, so that a shifted or short copy shows.
std::vector<uint8_t> qfwFile(std::string_view header, std::size_t size) {
    // A file shorter than the header gets only as much of the header text as fits.
    std::vector<uint8_t> file(size, 0);
    std::copy_n(header.begin(), std::min(header.size(), file.size()), file.begin());
    // The pattern runs 1 to 251 and repeats from the first image byte, so image byte 0 is 0x01.
    for (std::size_t i = kQfwHeaderSize; i < size; ++i) {
        file[i] = static_cast<uint8_t>((i - kQfwHeaderSize) % 251 + 1);
    }
    return file;
}

// Marking the image with 0xEE shows exactly which bytes a read wrote.
class QfwReader : public ImageReaderTest {
  protected:
    void SetUp() override {
        ImageReaderTest::SetUp();
        image->fill(0xEE);
    }
    // The image holds exactly the file's first `count` image bytes at offset 0.
    bool holdsImageBytes(const std::vector<uint8_t>& file, std::size_t count) const {
        // The caller must keep kQfwHeaderSize + count within file.size().
        return std::equal(file.begin() + kQfwHeaderSize,
                          file.begin() + static_cast<std::ptrdiff_t>(kQfwHeaderSize + count),
                          image->data.begin());
    }
};

// The match is case-sensitive containment in the text before the first zero byte. With 248 x's,
// the name's last character is header byte 255 and counts. With 249, it falls past the header and
// the name is incomplete.
TEST_F(QfwReader, HeaderMustNameTheChipBeforeItsFirstZeroByte) {
    struct Case {
        std::string header;
        ImageLoadStatus status;
    };
    const Case cases[] = {
        {"KZM30220 firmware v1.2", ImageLoadStatus::Loaded},
        {"board A / KZM30220", ImageLoadStatus::Loaded},
        {"KZM30220B", ImageLoadStatus::Loaded},  // containment, not equality
        {"KZM3022", ImageLoadStatus::WrongChip},
        {"kzm30220", ImageLoadStatus::WrongChip},
        {std::string("board\0KZM30220", 14), ImageLoadStatus::WrongChip},
        {std::string("\0KZM30220", 9), ImageLoadStatus::WrongChip},
        // No zero byte at all: the whole header is the text, and nothing past it.
        {std::string(248, 'x') + "KZM30220", ImageLoadStatus::Loaded},
        {std::string(249, 'x') + "KZM30220", ImageLoadStatus::WrongChip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        image->fill(0xEE);
        const std::vector<uint8_t> file = qfwFile(c.header, 0x1000);
        const ImageLoadResult result = readQfwFile(file, "KZM30220", *image);
        EXPECT_EQ(result.status, c.status) << result.reason;
        if (c.status == ImageLoadStatus::Loaded) {
            EXPECT_TRUE(holdsImageBytes(file, 0x1000 - kQfwHeaderSize));
        } else {
            EXPECT_TRUE(allEqual(0xEE)) << "a refused file changes nothing";
        }
    }
}

// A file of at most the header's 256 bytes has no image bytes and is refused. One byte more copies
// just 0x01 to offset 0.
TEST_F(QfwReader, FilesWithoutImageBytesAreRefusedUntouched) {
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{10}, std::size_t{255}, kQfwHeaderSize}) {
        SCOPED_TRACE(size);
        const ImageLoadResult result = readQfwFile(qfwFile("KZM30220", size), "KZM30220", *image);
        EXPECT_EQ(result.status, ImageLoadStatus::Refused);
        EXPECT_NE(result.reason.find("too short"), std::string::npos) << result.reason;
        EXPECT_TRUE(allEqual(0xEE));
    }
    const ImageLoadResult oneByte =
        readQfwFile(qfwFile("KZM30220", kQfwHeaderSize + 1), "KZM30220", *image);
    EXPECT_TRUE(oneByte.loaded());
    EXPECT_EQ(oneByte.bytesCopied, 1u);
    EXPECT_EQ(image->data[0], 0x01);
    EXPECT_TRUE(allEqual(1, kFirmwareImageSize, 0xEE));
}

// From a 0x9000-byte file only 0x8400 bytes are used. Minus the 0x100 header, that leaves 0x8300
// image bytes.
TEST_F(QfwReader, OnlyTheFirst0x8400BytesOfALongFileAreUsed) {
    const std::vector<uint8_t> file = qfwFile("KZM30220", 0x9000);
    const ImageLoadResult result = readQfwFile(file, "KZM30220", *image);
    ASSERT_TRUE(result.loaded()) << result.reason;
    EXPECT_EQ(result.bytesCopied, 0x8300u);
    EXPECT_TRUE(holdsImageBytes(file, 0x8300));
    EXPECT_TRUE(allEqual(0x8300, kFirmwareImageSize, 0xEE));
    ASSERT_EQ(result.warnings.size(), 1u);

    // A file of exactly the used size has nothing to warn about.
    EXPECT_TRUE(readQfwFile(qfwFile("KZM30220", 0x8400), "KZM30220", *image).warnings.empty());
}

// The longer file writes 0x1F00 image bytes, and the shorter writes 0x0800 of 0x77 over its start.
// Offsets 0x0800 to 0x1EFF keep the longer file's bytes, and only the rest still holds 0xEE.
TEST_F(QfwReader, AShorterFileAfterALongerOneLeavesTheTail) {
    const std::vector<uint8_t> longer = qfwFile("KZM30220", 0x2000);
    ASSERT_TRUE(readQfwFile(longer, "KZM30220", *image).loaded());
    std::vector<uint8_t> shorter = qfwFile("KZM30220", 0x0900);
    std::fill(shorter.begin() + kQfwHeaderSize, shorter.end(), 0x77);
    ASSERT_TRUE(readQfwFile(shorter, "KZM30220", *image).loaded());

    EXPECT_TRUE(allEqual(0, 0x0800, 0x77));
    EXPECT_TRUE(std::equal(longer.begin() + kQfwHeaderSize + 0x0800, longer.end(),
                           image->data.begin() + 0x0800));
    EXPECT_TRUE(allEqual(0x1F00, kFirmwareImageSize, 0xEE));
}

// Refused even though the empty string is contained in every header text.
TEST_F(QfwReader, EmptyChipNameIsRefused) {
    EXPECT_EQ(readQfwFile(qfwFile("KZM30220", 0x400), "", *image).status, ImageLoadStatus::Refused);
    EXPECT_TRUE(allEqual(0xEE));
}

// The path form applies the same 0x8300 limit and warning. A missing file gives OpenFailed with
// the system's error text.
TEST_F(QfwReader, PathFormReadsTheUsedPartOnly) {
    const std::vector<uint8_t> file = qfwFile("KZM31100 image", 0x9000);
    const ImageLoadResult result = readQfwFile(writeScratch("board.QFW", file), "KZM31100", *image);
    ASSERT_TRUE(result.loaded()) << result.reason;
    EXPECT_EQ(result.bytesCopied, 0x8300u);
    EXPECT_TRUE(holdsImageBytes(file, 0x8300));
    EXPECT_EQ(result.warnings.size(), 1u);

    const ImageLoadResult missing = readQfwFile(missingFile(), "KZM31100", *image);
    EXPECT_EQ(missing.status, ImageLoadStatus::OpenFailed);
    EXPECT_NE(missing.reason.find("No such file"), std::string::npos) << missing.reason;
}

}  // namespace
}  // namespace kzisp
