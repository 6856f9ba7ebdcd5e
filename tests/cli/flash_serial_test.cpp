// kzisp-cli flash with a rolling-code file and a production log: each device takes the
// next serial as its update starts, a failed update's serial is spent, and the log gets
// one complete line per device.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "cli_run.h"
#include "json_check.h"
#include "settings/ini_file.h"
#include "settings/rolling_code.h"
#include "support/rolling_code_cases.h"

namespace kzisp::cli::test {
namespace {

using ::testing::HasSubstr;

// One 32-bit word that the example KZR3011x image leaves blank, as the check wants.
constexpr const char* kRollingIni =
    "[Rolling Code]\r\nAddress=0x1000\r\nWord_Length=1\r\nCount=0000ABCD\r\nStep=00000001\r\n";
constexpr std::size_t kSerialOffset = 0x1000;

class FlashSerialTest : public ::testing::Test {
  protected:
    FlashSerialTest() {
        std::filesystem::copy_file(examplePath("kzr3011x.hex"), folder.path() / "board.hex");
        folder.write("board.INI", kRollingIni);
    }

    // Three devices, the middle one unplugged midway; every device dumps its memory.
    CliRun flashThree(std::vector<std::string> extra = {}) {
        std::string spec;
        for (int i = 0; i < 3; ++i) {
            spec += (i ? ";" : "") + std::string("KZR3011x:fast,dump=") + dump(i) +
                    (i == 1 ? ",fault=unplug@report=20" : "");
        }
        std::vector<std::string> args{"--simulate", spec,
                                      "flash",      "--all",
                                      "--chip",     "KZR3011x",
                                      "--file",     folder.file("board.hex"),
                                      "--log",      folder.file("log.jsonl")};
        args.insert(args.end(), extra.begin(), extra.end());
        return runKzispCli(args);
    }
    std::string dump(int i) const { return folder.file(("d" + std::to_string(i)).c_str()); }
    std::string count() const {
        return IniFile::load(folder.path() / "board.INI").readString(kRollingCodeSection, "Count");
    }
    std::vector<std::string> logLines() const {
        const std::vector<uint8_t> bytes = readFileBytes(folder.path() / "log.jsonl");
        return splitLines(std::string(bytes.begin(), bytes.end()));
    }

    ScratchFolder folder;
};

TEST_F(FlashSerialTest, EachDeviceTakesTheNextSerialAndAFailedOneSpendsIt) {
    const CliRun r = flashThree();
    EXPECT_EQ(r.code, kExitUpdateFailed) << r.err;
    EXPECT_EQ(count(), "0000abd0");
    const std::vector<uint8_t> first = readFileBytes(dump(0));
    const std::vector<uint8_t> third = readFileBytes(dump(2));
    ASSERT_GT(first.size(), kSerialOffset + 4);
    ASSERT_GT(third.size(), kSerialOffset + 4);
    // Serials go out as the workers start: the two updated chips hold two of the three.
    std::set<std::vector<uint8_t>> held{
        {first.begin() + kSerialOffset, first.begin() + kSerialOffset + 4},
        {third.begin() + kSerialOffset, third.begin() + kSerialOffset + 4}};
    EXPECT_EQ(held.size(), 2u);
    for (const std::vector<uint8_t>& serial : held) {
        EXPECT_GE(serial[0], 0xCD);
        EXPECT_LE(serial[0], 0xCF);
        EXPECT_EQ(serial[1], 0xAB);
    }
}

TEST_F(FlashSerialTest, TheLogHoldsOneCompleteLinePerDeviceAcrossRuns) {
    flashThree();
    flashThree({"--json"});
    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 6u);
    std::set<std::string> serials;
    int failed = 0;
    const std::regex serial("\"serial\":\"([0-9a-f]{8})\"");
    for (const std::string& line : lines) {
        std::set<std::string> keys;
        EXPECT_TRUE(JsonCheck::isObject(line, &keys)) << line;
        for (const char* key : {"time", "device", "chip", "file", "file_crc32", "serial", "outcome",
                                "failed_step", "duration_s"})
            EXPECT_EQ(keys.count(key), 1u) << key << " in " << line;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(line, m, serial)) << line;
        serials.insert(m[1]);
        if (line.find("\"outcome\":\"failed\",\"failed_step\":\"") != std::string::npos) ++failed;
    }
    EXPECT_EQ(serials.size(), 6u) << "a serial was handed out twice";
    EXPECT_EQ(failed, 2);
    EXPECT_EQ(count(), "0000abd3");
}

TEST_F(FlashSerialTest, ANamedFileMustExistAndAnUnsoundOneStopsTheRun) {
    const CliRun missing = flashThree({"--rolling-code", folder.file("none.INI")});
    EXPECT_EQ(missing.code, kExitUsage);
    EXPECT_THAT(missing.err, HasSubstr("--rolling-code"));

    folder.write("bad.INI", "[Rolling Code]\r\nAddress=0\r\nWord_Length=2\r\nCount=1\r\n");
    const CliRun unsound = flashThree({"--rolling-code", folder.file("bad.INI")});
    EXPECT_EQ(unsound.code, kExitFirmware);
    EXPECT_THAT(unsound.err, HasSubstr("The format of Rolling Code (.INI) has some question !!!"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "log.jsonl") && !logLines().empty())
        << "nothing was programmed, so nothing is logged";
}

// Every unsound file of the table, on two devices: refused before the first device with
// the unusable-input code, the file and the key named, the file byte for byte as it was,
// no device touched (no dump written) and nothing logged.
TEST_F(FlashSerialTest, EveryUnsoundFileIsRefusedBeforeTheFirstDevice) {
    for (const kzisp::test::RollingCodeCase& c : kzisp::test::refusedRollingCodeCases()) {
        SCOPED_TRACE(c.what);
        folder.write("board.INI", c.ini);
        std::filesystem::remove(folder.path() / "log.jsonl");
        const std::vector<uint8_t> before = readFileBytes(folder.path() / "board.INI");
        const CliRun r = runKzispCli(
            {"--simulate", "KZR3011x:fast,dump=" + dump(0) + ";KZR3011x:fast,dump=" + dump(1),
             "flash", "--all", "--chip", "KZR3011x", "--file", folder.file("board.hex"), "--log",
             folder.file("log.jsonl")});
        EXPECT_EQ(r.code, kExitFirmware) << r.err;
        EXPECT_THAT(r.err, HasSubstr("The format of Rolling Code (.INI) has some question !!!"));
        EXPECT_THAT(r.err, HasSubstr(folder.file("board.INI") + ": "));
        EXPECT_THAT(r.err, HasSubstr(c.named));
        EXPECT_EQ(readFileBytes(folder.path() / "board.INI"), before);
        EXPECT_FALSE(std::filesystem::exists(dump(0)) || std::filesystem::exists(dump(1)))
            << "a device was opened";
        EXPECT_TRUE(!std::filesystem::exists(folder.path() / "log.jsonl") || logLines().empty());
        EXPECT_EQ(r.out, "");
    }
}

// The last serial the bytes hold goes out; the next device is refused before it is
// programmed, and the file says the serials are used up, never wrapping round to 0.
TEST_F(FlashSerialTest, TheLastSerialGoesOutAndTheNextDeviceIsRefused) {
    folder.write("board.INI", kzisp::test::soundRollingIni("Count=", "Count=FFFFFFFFFFFFFFFF\r\n"));
    // What an update programs, serial aside.
    ASSERT_EQ(runKzispCli({"image", "--chip", "KZR3011x", "--file", folder.file("board.hex"),
                           "--out", folder.file("image.bin")})
                  .code,
              kExitOk);
    const std::vector<uint8_t> firmware = readFileBytes(folder.path() / "image.bin");
    ASSERT_GT(firmware.size(), 0x100u);
    const CliRun r = runKzispCli(
        {"--simulate", "KZR3011x:fast,dump=" + dump(0) + ";KZR3011x:fast,dump=" + dump(1), "flash",
         "--all", "--chip", "KZR3011x", "--file", folder.file("board.hex"), "--log",
         folder.file("log.jsonl")});
    EXPECT_EQ(r.code, kExitUpdateFailed) << r.err;
    EXPECT_THAT(r.err, HasSubstr("used up"));
    EXPECT_EQ(count(), "10000000000000000");
    int programmed = 0;
    for (int i = 0; i < 2; ++i) {
        const std::vector<uint8_t> chip = readFileBytes(dump(i));
        ASSERT_GT(chip.size(), kSerialOffset + 8);
        const bool holdsFirmware = std::equal(chip.begin(), chip.begin() + 0x100, firmware.begin());
        const std::vector<uint8_t> serial(chip.begin() + kSerialOffset,
                                          chip.begin() + kSerialOffset + 8);
        if (holdsFirmware) {
            ++programmed;
            EXPECT_EQ(serial, std::vector<uint8_t>(8, 0xFF));  // FFFFFFFFFFFFFFFF
        }
    }
    EXPECT_EQ(programmed, 1) << "one device takes the last serial, the other is never programmed";
    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    std::string joined = lines[0] + lines[1];
    EXPECT_THAT(joined, HasSubstr("\"serial\":\"ffffffffffffffff\",\"outcome\":\"success\""));
    EXPECT_THAT(joined, HasSubstr("\"serial\":null,\"outcome\":\"failed\",\"failed_step\":"
                                  "\"rolling code\""));

    // A later run is refused before its first device.
    const std::vector<uint8_t> stored = readFileBytes(folder.path() / "board.INI");
    const CliRun later = runKzispCli({"--simulate", "KZR3011x:fast", "flash", "--chip", "KZR3011x",
                                      "--file", folder.file("board.hex")});
    EXPECT_EQ(later.code, kExitFirmware) << later.err;
    EXPECT_THAT(later.err, HasSubstr("Count=10000000000000000"));
    EXPECT_EQ(readFileBytes(folder.path() / "board.INI"), stored);
}

// A sound file of the same shape: distinct consecutive serials, one per device.
TEST_F(FlashSerialTest, ASoundFileGivesDistinctConsecutiveSerials) {
    folder.write("board.INI", kzisp::test::soundRollingIni());
    const CliRun r = runKzispCli(
        {"--simulate", "KZR3011x:fast,dump=" + dump(0) + ";KZR3011x:fast,dump=" + dump(1), "flash",
         "--all", "--chip", "KZR3011x", "--file", folder.file("board.hex")});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    std::set<uint8_t> lowBytes;
    for (int i = 0; i < 2; ++i) {
        const std::vector<uint8_t> chip = readFileBytes(dump(i));
        ASSERT_GT(chip.size(), kSerialOffset + 8);
        EXPECT_EQ(std::vector<uint8_t>(chip.begin() + kSerialOffset + 1,
                                       chip.begin() + kSerialOffset + 8),
                  std::vector<uint8_t>(7, 0));
        lowBytes.insert(chip[kSerialOffset]);
    }
    EXPECT_EQ(lowBytes, (std::set<uint8_t>{0x10, 0x11}));
    EXPECT_EQ(count(), "0000000000000012");
}

}  // namespace
}  // namespace kzisp::cli::test
