// kzisp-cli pack, inspect and flash --package: an updater built from the examples carries
// what the updater loads, bad input is refused before anything is written, and the
// package's update runs against the simulated chip with its settings and special devices.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "cli_run.h"
#include "files/resource_store.h"
#include "image/embedded_package.h"

namespace kzisp::cli::test {
namespace {

using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// The HEX and BIN examples belong to other chips; the BIN's 16 KiB is larger than the KZM32640's
// 12 KiB.
const std::string kQfw = examplePath("kzm30220.qfw");
const std::string kHex = examplePath("kzr3011x.hex");
const std::string kBin = examplePath("kzm32640.bin");  // 16 KiB
const std::string kSettings = examplePath("settings.zip");

// The temporary stream closes the file at the end of the statement, so the bytes are on disk
// before the next line runs.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A folder with a stand-in for the kzisp program: pack copies whatever it is given.
struct PackFolder : ScratchFolder {
    explicit PackFolder(const std::string& tag) : ScratchFolder("pack-" + tag) {
        // Later tests compare these bytes with the updater's opening bytes and expect the name
        // kzisp among the folder's files.
        writeFile(base(), "#!/bin/sh\nexit 0\n");
    }
    std::string base() const { return file("kzisp"); }
    std::string out() const { return file("updater"); }
    // --base is the stand-in unless the case names its own.
    CliRun pack(const std::string& chip, const std::string& image,
                std::vector<std::string> extra = {}) const {
        // The output is always the file `updater` in this folder, so tests check that name or its
        // absence.
        std::vector<std::string> args{"pack", "--chip", chip, "--image", image, "--out", out()};
        if (std::find(extra.begin(), extra.end(), "--base") == extra.end())
            extra.insert(extra.end(), {"--base", base()});
        args.insert(args.end(), extra.begin(), extra.end());
        return runKzispCli(args);
    }
};

// The updater must begin with the program's exact bytes, carry mode 0755, end in a resource
// trailer whose programSize is the program's length, and load back every option given to pack.
TEST(PackCommand, AnUpdaterIsTheProgramThenItsPackageAndIsExecutable) {
    PackFolder folder("full");
    const CliRun r = folder.pack("KZM30220", kQfw,
                                 {"--password", "12345678", "--vid", "0x5e1b", "--pid", "4537",
                                  "--security", "2", "--settings", kSettings});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    struct stat info {};
    ASSERT_EQ(::stat(folder.out().c_str(), &info), 0);
    // Only the permission bits are compared: read, write and execute for the owner, read and
    // execute for everyone else.
    EXPECT_EQ(info.st_mode & 0777, 0755u);

    const std::vector<uint8_t> program = readFileBytes(folder.base());
    const std::vector<uint8_t> updater = readFileBytes(folder.out());
    ASSERT_TRUE(std::equal(program.begin(), program.end(), updater.begin()));
    const ResourceTrailerRead read = readResourceTrailer(folder.out());
    ASSERT_EQ(read.status, ResourceTrailerStatus::Found) << read.reason;
    EXPECT_EQ(read.programSize, program.size());

    auto image = std::make_unique<FirmwareImage>();
    const EmbeddedPackage p = loadEmbeddedPackage(read.store, *image);
    EXPECT_TRUE(p.embeddedMode);
    EXPECT_EQ(p.chipName, "KZM30220");
    EXPECT_EQ(p.password, "12345678");
    // --vid 0x5e1b comes back as "5E1B", prefix dropped and letters upper-cased, while --pid 4537
    // is kept as typed.
    EXPECT_EQ(p.vid, "5E1B");  // stored as the 4 digits the updater's box holds
    EXPECT_EQ(p.pid, "4537");
    EXPECT_EQ(p.codeSecurityLevel, 2);
    EXPECT_EQ(p.settingsZip, readFileBytes(kSettings));
    ASSERT_TRUE(read.store.find(kResourceBuildTime));
    EXPECT_THAT(decodeResourceText(*read.store.find(kResourceBuildTime)),
                HasSubstr("Build Time: "));
    EXPECT_THAT(folder.names(), UnorderedElementsAre("kzisp", "updater"));
}

// The image resource is what a file-mode load leaves in the buffer: the QFW data, or the
// blank-filled family range for HEX and BIN, so the updater programs the same bytes.
TEST(PackCommand, TheImageResourceMatchesTheFileModeImage) {
    PackFolder scratch("family2");
    // Family 2 takes 12 KiB: the example's 16 KiB image carries data past that.
    const std::string smallBin = scratch.file("small.bin");
    // 0x2000 bytes of 0x42, 8 KiB, which fits inside the 12 KiB range where the 16 KiB example
    // does not.
    writeFile(smallBin, std::string(0x2000, '\x42'));
    // A size of 0 means the QFW's own size less 256 bytes; 0x40000 is the 256 KiB KZR3011x image,
    // and 0x3000 the 12 KiB family-2 range, larger than the 8 KiB file, so the image has to fill
    // the rest.
    const struct {
        const char* chip;
        const std::string& file;
        std::size_t size;
    } cases[] = {
        {"KZM30220", kQfw, 0}, {"KZR3011x", kHex, 0x40000}, {"KZM32640", smallBin, 0x3000}};
    for (const auto& c : cases) {
        PackFolder folder("image");
        ASSERT_EQ(folder.pack(c.chip, c.file).code, kExitOk) << c.chip;
        ASSERT_EQ(runKzispCli({"image", "--chip", c.chip, "--file", c.file, "--out",
                               folder.file("image.bin")})
                      .code,
                  kExitOk);
        const std::vector<uint8_t> fileMode = readFileBytes(folder.file("image.bin"));
        const ResourceTrailerRead read = readResourceTrailer(folder.out());
        ASSERT_TRUE(read.store.find(kResourceImage)) << c.chip;
        const auto resource = *read.store.find(kResourceImage);
        // For the QFW case the resource is 256 bytes shorter than the file.
        const std::size_t want = c.size != 0 ? c.size : readFileBytes(c.file).size() - 256;
        EXPECT_EQ(resource.size(), want) << c.chip;
        // Compared over the resource's length only, against the opening bytes of the file-mode
        // image.
        EXPECT_TRUE(std::equal(resource.begin(), resource.end(), fileMode.begin())) << c.chip;
    }
}

// Each case must fail with its own exit code and message and leave the folder's four names as they
// were, so no updater is written, whole or partial.
TEST(PackCommand, BadInputIsRefusedBeforeAnythingIsWritten) {
    PackFolder folder("refuse");
    writeFile(folder.file("notazip.zip"), "this is text, not an archive");
    // 0x3001 bytes, one more than the 12288 bytes the KZM32640 takes.
    writeFile(folder.file("big.bin"), std::string(0x3001, '\x11'));
    // A real updater is packed first and renamed `packed`, so a later case can hand pack a --base
    // that already carries a package.
    ASSERT_EQ(folder.pack("KZM30220", kQfw).code, kExitOk);
    const std::string packed = folder.file("packed");
    std::filesystem::rename(folder.out(), packed);

    const struct {
        std::string chip;
        std::string image;
        std::vector<std::string> extra;
        int code;
        const char* message;
    } cases[] = {
        {"KZM3022", kQfw, {}, kExitUsage, "Unknown chip 'KZM3022'"},
        {"KZM32640", folder.file("big.bin"), {}, kExitFirmware, "reaches past the 12288 bytes"},
        {"KZM32640", kBin, {}, kExitFirmware, "reaches past the 12288 bytes"},
        {"KZM30220", kHex, {}, kExitFirmware, "comes as a QFW file"},
        {"KZM30220", kQfw, {"--password", "1234567"}, kExitUsage, "exactly 8 decimal digits"},
        {"KZM30220", kQfw, {"--password", "1234567a"}, kExitUsage, "exactly 8 decimal digits"},
        {"KZM30220", kQfw, {"--vid", "5E1G", "--pid", "4537"}, kExitUsage, "4 hexadecimal"},
        {"KZM30220", kQfw, {"--vid", "5E1B"}, kExitUsage, "--vid and --pid together"},
        {"KZM30220", kQfw, {"--security", "4"}, kExitUsage, "--security"},
        {"KZM30220",
         kQfw,
         {"--settings", folder.file("notazip.zip")},
         kExitUsage,
         "not a readable zip"},
        {"KZM30220", kQfw, {"--settings", folder.file("missing.zip")}, kExitUsage, "not a file"},
        {"KZM30220", kQfw, {"--base", packed}, kExitUsage, "already carries a package"},
        {"KZM30220", kQfw, {"--base", folder.file("missing")}, kExitUsage, "Cannot use --base"},
        {"KZM30220", kQfw, {"--base", folder.path().string()}, kExitUsage, "Cannot use --base"},
    };
    for (const auto& c : cases) {
        const CliRun r = folder.pack(c.chip, c.image, c.extra);
        EXPECT_EQ(r.code, c.code) << c.message << '\n' << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.message));
        // Exactly the four names set up above remain after every refused run.
        EXPECT_THAT(folder.names(),
                    UnorderedElementsAre("kzisp", "packed", "notazip.zip", "big.bin"))
            << c.message;
    }
}

// inspect lists each resource by number, name, size and text; the VID and PID were not packed, and
// the summary reports them with their default values.
TEST(InspectCommand, ListsEveryResourceWithItsSizeAndText) {
    PackFolder folder("inspect");
    ASSERT_EQ(folder.pack("KZM30220", kQfw, {"--password", "12345678", "--security", "3"}).code,
              kExitOk);
    const CliRun r = runKzispCli({"inspect", folder.out()});
    EXPECT_EQ(r.code, kExitOk) << r.err;
    // The image line gives the QFW's size less 256 bytes.
    const std::string imageLine = "4000  firmware image          " +
                                  std::to_string(readFileBytes(kQfw).size() - 256) + " bytes";
    EXPECT_THAT(r.out, HasSubstr(imageLine));
    EXPECT_THAT(r.out, HasSubstr("4007  ISP password               16 bytes  \"12345678\""));
    EXPECT_THAT(r.out, HasSubstr("4010  chip name                  16 bytes  \"KZM30220\""));
    EXPECT_THAT(r.out, HasSubstr("4012  code security level         1 bytes  3"));
    EXPECT_THAT(r.out, HasSubstr("4013  build time"));
    EXPECT_THAT(r.out, HasSubstr("embedded mode: chip \"KZM30220\""));
    EXPECT_THAT(r.out, HasSubstr("VID 5E1B, PID 4537"));  // the defaults stand in

    // A program without a trailer is not an error for inspect: it exits OK and says so.
    const CliRun plain = runKzispCli({"inspect", folder.base()});
    EXPECT_EQ(plain.code, kExitOk);
    EXPECT_THAT(plain.out, HasSubstr("carries no package"));

    std::vector<uint8_t> bytes = readFileBytes(folder.out());
    // Every bit of the middle byte is flipped, which the checksum must catch, failing inspect with
    // the general exit code.
    bytes[bytes.size() / 2] ^= 0xFF;
    writeFile(folder.out(), std::string(bytes.begin(), bytes.end()));
    const CliRun damaged = runKzispCli({"inspect", folder.out()});
    EXPECT_EQ(damaged.code, kExitFailure);
    EXPECT_THAT(damaged.err, HasSubstr("checksum"));
}

// --simulate goes before the subcommand, then flash --package and any extra options.
std::vector<std::string> flashPackage(const std::string& updater, const std::string& simulate,
                                      std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--simulate", simulate, "flash", "--package", updater};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// The packed password 12345678 matches the simulated chip's, so the plain run updates; a typed
// --password replaces the packed one and the update fails.
TEST(FlashPackage, RunsTheUpdaterUpdateAndTypedOptionsOverrideThePackage) {
    PackFolder folder("flash");
    ASSERT_EQ(folder.pack("KZM30220", kQfw, {"--password", "12345678"}).code, kExitOk);
    const CliRun ok = runKzispCli(flashPackage(folder.out(), "KZM30220:fast,password=12345678"));
    EXPECT_EQ(ok.code, kExitOk) << ok.err;
    EXPECT_THAT(ok.out, HasSubstr("Updated KZM30220 at sim/0/kzm30220"));

    const CliRun overridden = runKzispCli(
        flashPackage(folder.out(), "KZM30220:fast,password=12345678", {"--password", "53190724"}));
    EXPECT_EQ(overridden.code, kExitUpdateFailed);

    // --package with --chip, or flash with neither, is a usage error.
    const CliRun mixed = runKzispCli(flashPackage(folder.out(), "KZM30220:fast", {"--chip", "X"}));
    EXPECT_EQ(mixed.code, kExitUsage);
    const CliRun neither = runKzispCli({"--simulate", "KZM30220:fast", "flash"});
    EXPECT_EQ(neither.code, kExitUsage);
    EXPECT_THAT(neither.err, HasSubstr("--chip and --file, or --package"));
    // A program that carries no package is refused as firmware rather than as usage.
    const CliRun plain = runKzispCli(flashPackage(folder.base(), "KZM30220:fast"));
    EXPECT_EQ(plain.code, kExitFirmware);
    EXPECT_THAT(plain.err, HasSubstr("carries no package"));
}

// The example settings name one special device (5E1B:4600, a KZR3011x with its own HEX
// firmware): the search walks that list instead of the package's own IDs.
TEST(FlashPackage, TheSettingsSpecialDevicesReplaceThePackageSearch) {
    // The package is for KZM30220, but its settings name the special device 5E1B:4600, so the
    // KZR3011x simulated at PID 4600 is updated, while a KZM30220 at the package's own IDs is not
    // found.
    PackFolder folder("special");
    ASSERT_EQ(folder.pack("KZM30220", kQfw, {"--settings", kSettings}).code, kExitOk);
    const CliRun special = runKzispCli(flashPackage(folder.out(), "KZR3011x:fast,pid=4600"));
    EXPECT_EQ(special.code, kExitOk) << special.err;
    EXPECT_THAT(special.out, HasSubstr("Updated KZR3011x"));

    const CliRun own = runKzispCli(flashPackage(folder.out(), "KZM30220:fast"));
    EXPECT_EQ(own.code, kExitNoDevice);
    EXPECT_THAT(own.err, HasSubstr("special devices"));
}

}  // namespace
}  // namespace kzisp::cli::test
