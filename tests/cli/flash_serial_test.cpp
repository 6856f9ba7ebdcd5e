// kzisp-cli flash with a rolling-code file and a production log: each device takes the
// next serial as its update starts, a failed update's serial is spent, and the log gets
// one complete line per device.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/stop_requests.h"
#include "cli_run.h"
#include "json_check.h"
#include "settings/ini_file.h"
#include "settings/rolling_code.h"
#include "support/rolling_code_cases.h"

namespace kzisp::cli::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// One 32-bit word that the example KZR3011x image leaves blank, as the check wants.
constexpr const char* kRollingIni =
    "[Rolling Code]\r\nAddress=0x1000\r\nWord_Length=1\r\nCount=0000ABCD\r\nStep=00000001\r\n";
constexpr std::size_t kSerialOffset = 0x1000;

// A serial as the file and the log write it: "0000abcd".
std::string hex8(unsigned long value) {
    char text[24];
    std::snprintf(text, sizeof text, "%08lx", value);
    return text;
}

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
    // board.hex on the simulated devices of `simulate`, with the log.
    CliRun flash(const std::string& simulate, std::vector<std::string> extra,
                 StopRequests* stop = nullptr) {
        std::vector<std::string> args{"--simulate",
                                      simulate,
                                      "flash",
                                      "--chip",
                                      "KZR3011x",
                                      "--file",
                                      folder.file("board.hex")};
        args.insert(args.end(), extra.begin(), extra.end());
        return runKzispCli(args, "", stop);
    }
    std::string ini() const {
        const std::vector<uint8_t> bytes = readFileBytes(folder.path() / "board.INI");
        return {bytes.begin(), bytes.end()};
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

// The file beside the firmware is found as the window finds it, without regard to case; in
// several spellings, none exact, nobody knows which holds the serials, so nothing runs.
TEST_F(FlashSerialTest, TheFileBesideIsFoundInAnyCaseButNotInTwo) {
    std::filesystem::rename(folder.path() / "board.INI", folder.path() / "board.ini");
    const CliRun lower = flashThree();
    EXPECT_EQ(lower.code, kExitUpdateFailed) << lower.err;  // the unplugged one
    EXPECT_THAT(lower.err, HasSubstr("Serial numbers from " + folder.file("board.ini")));
    EXPECT_EQ(IniFile::load(folder.path() / "board.ini").readString(kRollingCodeSection, "Count"),
              hex8(0xABCD + 3));

    for (int i = 0; i < 3; ++i) std::filesystem::remove(dump(i));
    folder.write("BOARD.ini", kRollingIni);
    const std::vector<uint8_t> before = readFileBytes(folder.path() / "board.ini");
    const CliRun two = flashThree();
    EXPECT_EQ(two.code, kExitFirmware);
    EXPECT_THAT(two.err, HasSubstr("several spellings (BOARD.ini, board.ini)"));
    EXPECT_FALSE(std::filesystem::exists(dump(0))) << "a device was touched";
    EXPECT_EQ(readFileBytes(folder.path() / "board.ini"), before);
}

// A log that does not take a line (here a full disk) is never passed over in silence: the
// line goes to standard error, the device's JSON carries the warning, and an update that
// succeeded says "updated, not logged" in its exit code, for flash and station alike.
TEST_F(FlashSerialTest, ALineTheLogDoesNotTakeIsOnStandardErrorAndInTheExitCode) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to fill";
    const std::string warning =
        "--log: cannot write the log /dev/full: No space left on device (the line is on "
        "standard error)";
    const struct {
        const char* what;
        std::vector<std::string> args;
        int code;
        int devices;  // lines that did not reach the log
        bool json;
    } cases[] = {
        {"one device", {"--log", "/dev/full"}, kExitNotLogged, 1, false},
        {"one device, --json", {"--log", "/dev/full", "--json"}, kExitNotLogged, 1, true},
        {"--all", {"--all", "--log", "/dev/full"}, kExitNotLogged, 2, false},
        {"--all, --json", {"--all", "--log", "/dev/full", "--json"}, kExitNotLogged, 2, true},
        // A failed update's code says more than the lost line does; the line is still shown.
        {"--all, one fails", {"--all", "--log", "/dev/full", "--json"}, kExitUpdateFailed, 2, true},
    };
    int spent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool oneFails = std::string(c.what).find("fails") != std::string::npos;
        const CliRun r = flash(std::string("KZR3011x:fast;KZR3011x:fast") +
                                   (oneFails ? ",fault=unplug@report=20" : ""),
                               c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        spent += c.devices;
        std::size_t shown = 0;
        for (std::size_t at = 0; (at = r.err.find("warning: --log: ", at)) != std::string::npos;
             ++at)
            ++shown;
        EXPECT_EQ(shown, static_cast<std::size_t>(c.devices)) << r.err;
        // Each lost line follows its warning, whole, with the serial it records.
        int lines = 0;
        for (const std::string& line : splitLines(r.err)) {
            if (line.rfind("{\"time\":", 0) != 0) continue;
            EXPECT_TRUE(JsonCheck::isObject(line)) << line;
            EXPECT_THAT(line, HasSubstr("\"serial\":\"0000ab"));
            ++lines;
        }
        EXPECT_EQ(lines, c.devices) << r.err;
        if (!c.json) continue;
        int warned = 0;
        for (const std::string& line : splitLines(r.out)) {
            if (line.rfind("{\"outcome\"", 0) != 0) continue;
            EXPECT_THAT(line, HasSubstr("\"warnings\":[" + std::string("\"") + warning + "\"]"));
            ++warned;
        }
        EXPECT_EQ(warned, c.devices) << r.out;
    }
    EXPECT_EQ(count(), hex8(0xABCD + static_cast<unsigned>(spent)));
}

// What each device will write is tried before the first device: a file it could not
// write stops the run there, with the "unusable input" code, the rolling-code file byte
// for byte as it was, nothing programmed and nothing logged.
TEST_F(FlashSerialTest, WhatCannotBeWrittenIsRefusedBeforeTheFirstDevice) {
    const struct {
        const char* what;
        void (*prepare)(const std::filesystem::path& folder);
        const char* log;  // --log, in the run's folder; null: none
        const char* message;
    } cases[] = {
        {"a read-only rolling-code file",
         [](const std::filesystem::path& dir) {
             std::filesystem::permissions(
                 dir / "board.INI",
                 std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
         },
         nullptr, "board.INI: the file is read-only"},
        {"a lock that cannot be made",
         [](const std::filesystem::path& dir) {
             std::filesystem::create_directory(dir / "board.INI.lock");
         },
         nullptr, "cannot open the lock file"},
        {"a log in a folder that is not there", [](const std::filesystem::path&) {},
         "none/log.jsonl", "--log: cannot open the log"},
        {"a log that is a folder", [](const std::filesystem::path&) {}, ".",
         "--log: cannot open the log"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder run(std::to_string(index++));
        std::filesystem::copy_file(examplePath("kzr3011x.hex"), run.path() / "board.hex");
        run.write("board.INI", kRollingIni);
        c.prepare(run.path());
        std::vector<std::string> args{
            "--simulate", "KZR3011x:fast,dump=" + run.file("chip.bin") + ";KZR3011x:fast",
            "flash",      "--all",
            "--chip",     "KZR3011x",
            "--file",     run.file("board.hex")};
        if (c.log != nullptr) args.insert(args.end(), {"--log", run.file(c.log)});
        const CliRun r = runKzispCli(args);
        EXPECT_EQ(r.code, kExitFirmware) << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.message));
        EXPECT_THAT(r.err, HasSubstr("Nothing was programmed."));
        EXPECT_THAT(r.out, Not(HasSubstr("Updated")));
        const std::vector<uint8_t> after = readFileBytes(run.path() / "board.INI");
        EXPECT_EQ(std::string(after.begin(), after.end()), kRollingIni);
        EXPECT_FALSE(std::filesystem::exists(run.path() / "chip.bin")) << "a device was touched";
    }
}

// A folder the file cannot be replaced in (root writes any folder: ctest runs this as
// nobody) is found before the first device, not after it has spent a serial: whether the
// lock file is still to be made there or is left from an earlier run.
TEST_F(FlashSerialTest, AFolderThatKeepsTheFileFromBeingReplacedIsRefusedFirst) {
#ifdef _WIN32
    GTEST_SKIP() << "a Windows folder's read-only mark does not keep files from being made in it";
#else
    if (::geteuid() == 0) GTEST_SKIP() << "root writes any folder (ctest runs it as nobody)";
#endif
    for (const bool lockFileLeft : {false, true}) {
        SCOPED_TRACE(lockFileLeft ? "lock file left" : "no lock file yet");
        if (lockFileLeft) folder.write("board.INI.lock", "");
        std::filesystem::permissions(
            folder.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        const CliRun r = flash("KZR3011x:fast,dump=" + dump(0), {});
        std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all);
        EXPECT_EQ(r.code, kExitFirmware) << r.err;
        EXPECT_THAT(r.err,
                    HasSubstr(lockFileLeft ? "The serial numbers cannot be written back: cannot "
                                             "write in"
                                           : "The serial numbers cannot be written back: cannot "
                                             "open the lock file"));
        EXPECT_EQ(ini(), kRollingIni);
        EXPECT_FALSE(std::filesystem::exists(dump(0))) << "a device was touched";
    }
}

// A run that programs nothing still gets its line: too few devices before --timeout (as a
// lone flash without a device), and an interrupt while --count waits, which ends the run
// with nothing spent.
TEST_F(FlashSerialTest, ARunThatProgramsNothingLogsOneLineWithoutADevice) {
    const std::string log = folder.file("log.jsonl");
    const CliRun timedOut =
        flash("KZR3011x:fast;KZR3011x:fast", {"--count", "3", "--timeout", "0", "--log", log});
    EXPECT_EQ(timedOut.code, kExitNoDevice) << timedOut.err;
    ScheduledStopRequests interrupt({150});
    const CliRun interrupted =
        flash("KZR3011x:fast;KZR3011x:fast", {"--count", "3", "--log", log, "--json"}, &interrupt);
    EXPECT_EQ(interrupted.code, kExitAbandoned) << interrupted.err;
    EXPECT_THAT(interrupted.out, HasSubstr("{\"summary\":{\"devices\":0,"));
    const CliRun absent = flash("KZM30220:fast", {"--all", "--log", log});
    EXPECT_EQ(absent.code, kExitNoDevice) << absent.err;

    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 3u);
    const char* outcomes[] = {"no_device", "abandoned", "no_device"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(JsonCheck::isObject(lines[i])) << lines[i];
        EXPECT_THAT(lines[i], HasSubstr("\"device\":null"));
        EXPECT_THAT(lines[i],
                    HasSubstr("\"serial\":null,\"outcome\":\"" + std::string(outcomes[i]) + "\""));
    }
    EXPECT_EQ(ini(), kRollingIni) << "nothing was programmed, so no serial is spent";
}

// Two interrupts while two updates run (on the real clock, 1.5 s each) abandon both, and
// each serial spent has its line saying so; one interrupt lets them finish.
TEST_F(FlashSerialTest, InterruptsEndRunningUpdatesWithALinePerSerialSpent) {
    ScheduledStopRequests twice({300, 350});
    const CliRun abandoned =
        flash("KZR3011x;KZR3011x", {"--all", "--log", folder.file("log.jsonl")}, &twice);
    EXPECT_EQ(abandoned.code, kExitAbandoned) << abandoned.err;
    EXPECT_THAT(abandoned.err, HasSubstr("Interrupted again: abandoning the updates."));
    std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    std::set<std::string> logged;
    const std::regex serial("\"serial\":\"([0-9a-f]{8})\"");
    for (const std::string& line : lines) {
        EXPECT_THAT(line, HasSubstr("\"outcome\":\"abandoned\""));
        std::smatch m;
        if (std::regex_search(line, m, serial)) logged.insert(m[1]);
    }
    // An update abandoned before it took its serial takes none.
    std::set<std::string> spent;
    for (unsigned long v = 0xABCD; v < std::stoul(count(), nullptr, 16); ++v) spent.insert(hex8(v));
    EXPECT_EQ(logged, spent);

    ScheduledStopRequests once({300});
    const CliRun finished = flash("KZR3011x;KZR3011x", {"--all", "--json"}, &once);
    EXPECT_EQ(finished.code, kExitOk) << finished.err;
    EXPECT_THAT(finished.out, HasSubstr("\"updated\":2,\"failed\":0,\"abandoned\":0,"));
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
