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

}  // namespace
}  // namespace kzisp::cli::test
