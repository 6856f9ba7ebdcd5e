// kzisp-cli image writes the whole image buffer in one step, and what an update leaves in
// the simulated chip (its dump) is that image over the range the update programs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "cli_run.h"

namespace kzisp::cli::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// 256 KiB, the size the KZR3011x run reports as "262144-byte image" and the size both image tests
// require.
constexpr std::size_t kImageSize = 262144;

// Arguments for an image run of the KZR3011x HEX example into `out`; the failure test reuses them
// with unusable output paths.
std::vector<std::string> imageArgs(const std::string& out) {
    return {"image", "--chip", "KZR3011x", "--file", examplePath("kzr3011x.hex"), "--out", out};
}

// The data bytes of the HEX file's first data record (the line after the address record).
std::vector<uint8_t> firstRecordData() {
    std::ifstream in(examplePath("kzr3011x.hex"));
    std::string line;
    // The first line is read and dropped; per the comment above, it is the address record.
    std::getline(in, line);
    std::getline(in, line);
    std::vector<uint8_t> data;
    // In an Intel HEX record, characters 1 and 2 hold the byte count and the data starts at
    // character 9, after the colon, count, four address digits and two type digits; a count of
    // "20" gives 32 bytes, as the caller asserts.
    const std::size_t count = std::stoul(line.substr(1, 2), nullptr, 16);
    for (std::size_t i = 0; i < count; ++i)
        data.push_back(static_cast<uint8_t>(std::stoul(line.substr(9 + 2 * i, 2), nullptr, 16)));
    return data;
}

// A file already at the target is replaced, and afterwards the folder holds only image.bin, so no
// temporary file is left beside it.
TEST(ImageCommand, WritesTheWholeImageAndNoTemporaryFile) {
    ScratchFolder folder("image");
    const std::string out = folder.file("image.bin");
    {
        std::ofstream old(out);
        old << "an older image";
    }
    const CliRun r = runKzispCli(imageArgs(out));
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_THAT(r.out, HasSubstr("262144-byte image"));
    EXPECT_THAT(folder.names(), ElementsAre("image.bin"));
    const std::vector<uint8_t> image = readFileBytes(out);
    ASSERT_EQ(image.size(), kImageSize);
    const std::vector<uint8_t> first = firstRecordData();
    ASSERT_EQ(first.size(), 32u);
    // The image opens with the 32 data bytes of the first data record.
    EXPECT_TRUE(std::equal(first.begin(), first.end(), image.begin()));
    // The file holds 4 KiB of code; the loader leaves the rest of the chip's 16 KiB blank.
    EXPECT_TRUE(std::all_of(image.begin() + 0x1000, image.begin() + 0x4000,
                            [](uint8_t b) { return b == 0xFF; }));
}

// The older file holds the 14 bytes of "an older image", so its size still being 14 after each
// failed run shows it was not replaced.
TEST(ImageCommand, AFailedRunLeavesTheTargetAsItWas) {
    ScratchFolder folder("image-fail");
    const std::string kept = folder.file("kept.bin");
    {
        std::ofstream old(kept);
        old << "an older image";
    }
    // A QFW file given for the KZR3011x is refused with the firmware exit code.
    const CliRun refused = runKzispCli(
        {"image", "--chip", "KZR3011x", "--file", examplePath("kzm30220.qfw"), "--out", kept});
    EXPECT_EQ(refused.code, kExitFirmware);
    EXPECT_EQ(readFileBytes(kept).size(), 14u);

    // A target inside a folder that does not exist fails with the general exit code, names the
    // folder, and leaves no file.
    const std::string intoMissingFolder = folder.file("no-such-folder/image.bin");
    const CliRun missing = runKzispCli(imageArgs(intoMissingFolder));
    EXPECT_EQ(missing.code, kExitFailure);
    EXPECT_THAT(missing.err, HasSubstr("cannot write in"));
    EXPECT_THAT(missing.err, HasSubstr("no-such-folder"));
    EXPECT_FALSE(std::filesystem::exists(intoMissingFolder));

    // An existing folder as target: the run fails, the folder stays a folder and stays empty, and
    // nothing appears beside kept.bin.
    const std::string folderAsOut = folder.file("a-folder");
    std::filesystem::create_directory(folderAsOut);
    const CliRun onFolder = runKzispCli(imageArgs(folderAsOut));
    EXPECT_EQ(onFolder.code, kExitFailure);
    EXPECT_THAT(onFolder.err, HasSubstr("cannot write " + folderAsOut));
    EXPECT_TRUE(std::filesystem::is_directory(folderAsOut));
    EXPECT_THAT(folder.names(), ::testing::UnorderedElementsAre("kept.bin", "a-folder"));
    EXPECT_THAT(readFileBytes(kept).size(), 14u);
    EXPECT_THAT(std::filesystem::is_empty(folderAsOut), true);
}

// The update programs bytes 16..0x4000 of the KZM30220 image; the first 16 are the boot
// loader's own, which the example image carries unchanged.
TEST(ImageCommand, DumpOfAnUpdatedChipEqualsTheImageOverTheProgrammedRange) {
    ScratchFolder folder("dump");
    const std::string qfw = examplePath("kzm30220.qfw");
    // The dump option of --simulate writes the simulated chip's contents to chip.bin once the
    // flash run ends.
    const CliRun flash = runKzispCli({"flash", "--chip", "KZM30220", "--file", qfw, "--simulate",
                                      "KZM30220:fast,dump=" + folder.file("chip.bin")});
    ASSERT_EQ(flash.code, kExitOk) << flash.err;
    const CliRun image = runKzispCli(
        {"image", "--chip", "KZM30220", "--file", qfw, "--out", folder.file("image.bin")});
    ASSERT_EQ(image.code, kExitOk) << image.err;
    const std::vector<uint8_t> dump = readFileBytes(folder.file("chip.bin"));
    const std::vector<uint8_t> expected = readFileBytes(folder.file("image.bin"));
    // The dump must cover at least 16 KiB, and only its first 0x4000 bytes are compared with the
    // file-mode image.
    ASSERT_GE(dump.size(), 0x4000u);
    ASSERT_EQ(expected.size(), kImageSize);
    EXPECT_TRUE(std::equal(dump.begin(), dump.begin() + 0x4000, expected.begin()));
}

// The simulated update itself would succeed, yet a dump path inside a missing folder turns the run
// into a general failure and nothing is created in the scratch folder.
TEST(ImageCommand, AnUnwritableDumpFailsAnOtherwiseSuccessfulUpdate) {
    ScratchFolder folder("dump-fail");
    const CliRun r =
        runKzispCli({"flash", "--chip", "KZM30220", "--file", examplePath("kzm30220.qfw"),
                     "--simulate", "KZM30220:fast,dump=" + folder.file("missing/chip.bin")});
    EXPECT_EQ(r.code, kExitFailure);
    EXPECT_THAT(r.err, HasSubstr("--simulate dump: cannot write in"));
    EXPECT_THAT(folder.names(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace kzisp::cli::test
