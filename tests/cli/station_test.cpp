// kzisp-cli station with simulated devices that arrive and leave in virtual time: each
// device is updated as it arrives, beside those running, once while it stays plugged in
// and again after it comes back; a fault or an unplug in one leaves the others updated;
// serials are never handed out twice; the log has one whole line per device; the first
// interrupt lets the running updates finish and the second abandons them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/stop_requests.h"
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

// A KZR3011x update takes about 1.5 s of virtual time; every spec runs in virtual time.
struct StationCase {
    const char* name;
    const char* what;
    std::vector<std::string> devices;  // --simulate entries after "KZR3011x:"
    std::vector<std::string> options;  // station options besides chip, file, log and --json
    std::vector<uint64_t> interruptsAtMs;
    int exitCode;
    int updated;
    int failed;
    int abandoned;
    std::multiset<std::string> ids;  // the devices updated or tried, one per update
};

// ctest lists each case by its name rather than its bytes.
void PrintTo(const StationCase& c, std::ostream* os) {
    *os << c.name;
}

const StationCase kCases[] = {
    {"Arrivals",
     "arrivals at different times, one while another is being updated",
     {"fast", "arrive=500", "arrive=5000"},
     {"--duration", "10"},
     {},
     kExitOk,
     3,
     0,
     0,
     {"sim/0", "sim/1", "sim/2"}},
    {"StaysPluggedIn",
     "a device that stays plugged in is updated once",
     {"fast"},
     {"--duration", "60"},
     {},
     kExitOk,
     1,
     0,
     0,
     {"sim/0"}},
    {"ComesBack",
     "a device unplugged and plugged in again is updated again",
     {"fast,leave=3000,arrive=6000"},
     {"--duration", "10"},
     {},
     kExitOk,
     2,
     0,
     0,
     {"sim/0", "sim/0"}},
    {"ReEnumerates",
     "an absence shorter than 2 s is no new arrival (a re-enumeration)",
     {"fast,leave=3000,arrive=4000"},
     {"--duration", "10"},
     {},
     kExitOk,
     1,
     0,
     0,
     {"sim/0"}},
    {"FaultInOne",
     "a fault in one device leaves the others updated",
     {"fast", "arrive=500,fault=unplug@report=20", "arrive=700"},
     {"--duration", "10"},
     {},
     kExitUpdateFailed,
     2,
     1,
     0,
     {"sim/0", "sim/1", "sim/2"}},
    {"PulledOutMidway",
     "a device pulled out during its update fails alone",
     {"fast", "arrive=200,leave=1000"},
     {"--duration", "10"},
     {},
     kExitUpdateFailed,
     1,
     1,
     0,
     {"sim/0", "sim/1"}},
    {"StopAfter",
     "--stop-after takes no device after the N-th",
     {"fast", "arrive=500", "arrive=800"},
     {"--stop-after", "2"},
     {},
     kExitOk,
     2,
     0,
     0,
     {"sim/0", "sim/1"}},
    {"FirstInterrupt",
     "the first interrupt takes no more devices and lets the running updates finish",
     {"fast", "arrive=500", "arrive=3000"},
     {},
     {1000},
     kExitOk,
     2,
     0,
     0,
     {"sim/0", "sim/1"}},
    {"SecondInterrupt",
     "the second interrupt abandons the running updates",
     {"fast", "arrive=500", "arrive=3000"},
     {},
     {1000, 1200},
     kExitAbandoned,
     0,
     0,
     2,
     {"sim/0", "sim/1"}},
};

class StationTest : public ::testing::TestWithParam<StationCase> {
  protected:
    StationTest() {
        std::filesystem::copy_file(examplePath("kzr3011x.hex"), folder.path() / "board.hex");
        folder.write("board.INI", kRollingIni);
    }

    CliRun runStation(const StationCase& c, bool json = true) {
        std::string spec;
        for (const std::string& device : c.devices)
            spec += (spec.empty() ? "" : ";") + std::string("KZR3011x:") + device;
        std::vector<std::string> args{"--simulate",
                                      spec,
                                      "station",
                                      "--chip",
                                      "KZR3011x",
                                      "--file",
                                      folder.file("board.hex"),
                                      "--log",
                                      folder.file("log.jsonl")};
        if (json) args.push_back("--json");
        args.insert(args.end(), c.options.begin(), c.options.end());
        ScheduledStopRequests stop(c.interruptsAtMs);
        return runKzispCli(args, "", &stop);
    }
    std::vector<std::string> logLines() const {
        const std::vector<uint8_t> bytes = readFileBytes(folder.path() / "log.jsonl");
        return splitLines(std::string(bytes.begin(), bytes.end()));
    }
    std::string count() const {
        return IniFile::load(folder.path() / "board.INI").readString(kRollingCodeSection, "Count");
    }

    ScratchFolder folder;
};

// The value of "key":"..." in a JSON line, or empty.
std::string stringField(const std::string& line, const std::string& key) {
    const std::string start = "\"" + key + "\":\"";
    const std::size_t at = line.find(start);
    if (at == std::string::npos) return {};
    const std::size_t from = at + start.size();
    return line.substr(from, line.find('"', from) - from);
}

TEST_P(StationTest, UpdatesEachArrivalOnceAndEndsWithASummary) {
    const StationCase& c = GetParam();
    SCOPED_TRACE(c.what);
    const CliRun r = runStation(c);
    EXPECT_EQ(r.code, c.exitCode) << r.err;
    std::vector<std::string> lines = splitLines(r.out);
    ASSERT_FALSE(lines.empty()) << r.err;
    const std::string summary = lines.back();
    lines.pop_back();
    const int devices = c.updated + c.failed + c.abandoned;
    EXPECT_THAT(summary, HasSubstr("{\"summary\":{\"devices\":" + std::to_string(devices) +
                                   ",\"updated\":" + std::to_string(c.updated) +
                                   ",\"failed\":" + std::to_string(c.failed) +
                                   ",\"abandoned\":" + std::to_string(c.abandoned) + ","));
    EXPECT_TRUE(JsonCheck::isObject(summary)) << summary;

    // One object per device, naming it; every serial handed out once.
    std::multiset<std::string> ids;
    std::set<std::string> serials;
    for (const std::string& line : lines) {
        EXPECT_TRUE(JsonCheck::isObject(line)) << line;
        const std::size_t id = line.find("\"id\":\"");
        ASSERT_NE(id, std::string::npos) << line;
        ids.insert(line.substr(id + 6, line.find('"', id + 6) - id - 6));
        const std::string serial = stringField(line, "serial");
        EXPECT_FALSE(serial.empty()) << "every device here starts its update: " << line;
        EXPECT_TRUE(serials.insert(serial).second) << "serial " << serial << " twice";
    }
    EXPECT_EQ(ids, c.ids);
    // Each serial is spent: the file's count moved on by as many as were handed out.
    char spent[16];
    std::snprintf(spent, sizeof spent, "%08x", 0xABCDu + static_cast<unsigned>(serials.size()));
    EXPECT_EQ(count(), spent);
    for (const std::string& serial : serials) EXPECT_THAT(summary, HasSubstr('"' + serial + '"'));

    // The log: one whole line per device, with the outcome the output gave.
    const std::vector<std::string> log = logLines();
    ASSERT_EQ(log.size(), static_cast<std::size_t>(devices));
    std::multiset<std::string> logged;
    std::multiset<std::string> printed;
    for (const std::string& line : log) {
        EXPECT_TRUE(JsonCheck::isObject(line)) << line;
        logged.insert(stringField(line, "device") + " " + stringField(line, "outcome") + " " +
                      stringField(line, "serial"));
    }
    for (const std::string& line : lines)
        printed.insert(stringField(line.substr(line.find("\"device\"")), "id") + " " +
                       stringField(line, "outcome") + " " + stringField(line, "serial"));
    EXPECT_EQ(logged, printed);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, StationTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StationCase>& param) {
                             return std::string(param.param.name);
                         });

// Without --json each device's lines name it, and its arrival says what else runs then.
TEST_F(StationTest, ArrivalsSayWhenTheyCameAndWhatRanBesideThem) {
    const CliRun r = runStation(kCases[0], false);
    EXPECT_EQ(r.code, kExitOk) << r.err;
    for (const char* line : {"sim/0: arrived at 0.000 s, 0 other update(s) running\n",
                             "sim/1: arrived at 0.500 s, 1 other update(s) running\n",
                             "sim/2: arrived at 5.000 s, 0 other update(s) running\n",
                             "sim/1: erase\n", "--duration reached: taking no more devices.\n"})
        EXPECT_THAT(r.err, HasSubstr(line));
    EXPECT_THAT(r.out, HasSubstr("Station: 3 updated, 0 failed, 0 abandoned in 10.000 s. "
                                 "Serials used: "));
}

TEST_F(StationTest, TheSecondInterruptSaysWhatItAbandons) {
    const CliRun r = runStation(kCases[8], false);
    EXPECT_EQ(r.code, kExitAbandoned);
    for (const char* line :
         {"Interrupted: taking no more devices; waiting for 2 running update(s) (Ctrl-C again "
          "abandons them).\n",
          "Interrupted again: abandoning 2 running update(s).\n",
          "abandoned: the chip waits in its boot loader"})
        EXPECT_THAT(r.err, HasSubstr(line));
    EXPECT_THAT(r.out, HasSubstr("Station: 0 updated, 0 failed, 2 abandoned"));
}

TEST(StationOptions, TakesFlashsFirmwareOptionsButNotItsDeviceChoice) {
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"--all"}, std::vector<std::string>{"--count", "2"},
          std::vector<std::string>{"--device", "sim/0"},
          std::vector<std::string>{"--stop-after", "0"},
          std::vector<std::string>{"--duration", "-1"}}) {
        std::vector<std::string> args{"--simulate",
                                      "KZM30220:fast",
                                      "station",
                                      "--chip",
                                      "KZM30220",
                                      "--file",
                                      examplePath("kzm30220.qfw")};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(runKzispCli(args).code, kExitUsage) << extra.front();
    }
    const CliRun noFile = runKzispCli({"station", "--chip", "KZM30220"});
    EXPECT_EQ(noFile.code, kExitUsage);
    EXPECT_THAT(noFile.err, HasSubstr("station needs --chip and --file, or --package UPDATER."));
}

}  // namespace
}  // namespace kzisp::cli::test
