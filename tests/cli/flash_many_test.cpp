// kzisp-cli flash with several simulated chips in virtual time: --device programs exactly
// the one named, --all and --count program every device at once, and a fault in one
// device leaves the others updated.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <regex>
#include <set>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "cli/exit_codes.h"
#include "cli_run.h"
#include "json_check.h"

namespace kzisp::cli::test {
namespace {

using ::testing::HasSubstr;

const std::string kQfw = examplePath("kzm30220.qfw");

// Builds "flash --chip KZM30220 --file <kQfw> --simulate <simulate>" and appends `extra` in order;
// `simulate` lists one device spec per ';'-separated entry, so flashArgs("KZM30220:fast",
// {"--all"}) gives those seven arguments followed by "--all".
std::vector<std::string> flashArgs(const std::string& simulate, std::vector<std::string> extra) {
    std::vector<std::string> args{"flash", "--chip",     "KZM30220", "--file",
                                  kQfw,    "--simulate", simulate};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// The memory a clean single-device update leaves.
std::vector<uint8_t> cleanlyUpdatedMemory(const ScratchFolder& folder) {
    // The dump= option makes the simulated device write its memory to this file, which becomes the
    // reference that other runs' dumps are compared with.
    const std::string dump = (folder.path() / "clean.bin").string();
    const CliRun r = runKzispCli(flashArgs("KZM30220:fast,dump=" + dump, {}));
    // EXPECT rather than ASSERT, so a failed reference run still returns whatever bytes the dump
    // holds and the caller's comparisons report the mismatch.
    EXPECT_EQ(r.code, kExitOk) << r.err;
    return readFileBytes(dump);
}

TEST(FlashDevices, EachSimulatedDeviceHasItsOwnIdentifier) {
    // Three specs give three devices, numbered sim/0, sim/1, sim/2 in spec order whatever their
    // chip.
    const CliRun r = runKzispCli({"--simulate", "KZM30220;KZM30220;KZR3011x", "devices"});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    const std::vector<std::string> lines = splitLines(r.out);
    // A header line plus one line per device: 1 + 3 = 4.
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_THAT(lines[0], ::testing::StartsWith("Device  "));
    for (int i = 0; i < 3; ++i)
        EXPECT_THAT(lines[static_cast<std::size_t>(i + 1)],
                    ::testing::StartsWith("sim/" + std::to_string(i) + "  "));
}

TEST(FlashDevice, ProgramsExactlyTheDeviceNamedByPortOrNode) {
    ScratchFolder folder;
    const std::vector<uint8_t> clean = cleanlyUpdatedMemory(folder);
    // The same device is named first by port alone and then by port and node; both forms must pick
    // sim/1, the second spec, whose dump is b.
    for (const char* id : {"sim/1", "sim/1/kzm30220"}) {
        const std::string a = (folder.path() / "a.bin").string();
        const std::string b = (folder.path() / "b.bin").string();
        const CliRun r = runKzispCli(
            flashArgs("KZM30220:fast,dump=" + a + ";KZM30220:fast,dump=" + b, {"--device", id}));
        EXPECT_EQ(r.code, kExitOk) << id << '\n' << r.err;
        EXPECT_THAT(r.out, HasSubstr("at sim/1/kzm30220")) << id;
        EXPECT_EQ(readFileBytes(b), clean) << id;
        // An unprogrammed simulated device's dump must differ from the reference, so equality here
        // would show that sim/0 was written as well.
        EXPECT_NE(readFileBytes(a), clean) << id << ": the other device was programmed";
    }
    // Only sim/0 exists in this run, so sim/7 finds no device and the run ends with the no-device
    // code.
    const CliRun missing = runKzispCli(flashArgs("KZM30220:fast", {"--device", "sim/7"}));
    EXPECT_EQ(missing.code, kExitNoDevice);
    EXPECT_THAT(missing.err, HasSubstr("No device sim/7 is attached"));
}

// Each fault hits the middle one of three devices; the two others are updated all the same.
TEST(FlashAll, AFaultInOneDeviceLeavesTheOthersUpdated) {
    ScratchFolder folder;
    const std::vector<uint8_t> clean = cleanlyUpdatedMemory(folder);
    // Each fault string is appended only to the spec of device 1, the middle of the three.
    for (const char* fault : {"fault=nak@cmd=02", "fault=unplug@report=40",
                              "fault=readfail@report=25", "fault=checksum@cmd=06"}) {
        std::string spec;
        std::vector<std::string> dumps;
        for (int i = 0; i < 3; ++i) {
            dumps.push_back((folder.path() / ("d" + std::to_string(i) + ".bin")).string());
            // For the fault "fault=nak@cmd=02" this builds
            // "KZM30220:fast,dump=d0.bin;KZM30220:fast,dump=d1.bin,fault=nak@cmd=02;KZM30220:fast,dump=d2.bin",
            // with each dump path in the scratch folder.
            spec += (i ? ";" : "") + std::string("KZM30220:fast,dump=") + dumps.back() +
                    (i == 1 ? std::string(",") + fault : "");
        }
        const CliRun r = runKzispCli(flashArgs(spec, {"--all", "--json"}));
        EXPECT_EQ(r.code, kExitUpdateFailed) << fault << '\n' << r.out << r.err;
        const std::vector<std::string> lines = splitLines(r.out);
        // With --json each device prints one object in device order, followed by a summary object:
        // 3 + 1 = 4 lines, so lines[i] belongs to sim/i for i below 3.
        ASSERT_EQ(lines.size(), 4u) << fault << '\n' << r.out;
        for (const std::string& line : lines) EXPECT_TRUE(JsonCheck::isObject(line)) << line;
        for (int i : {0, 2}) {
            EXPECT_THAT(lines[static_cast<std::size_t>(i)], HasSubstr("\"outcome\":\"success\""));
            EXPECT_THAT(lines[static_cast<std::size_t>(i)],
                        HasSubstr("\"id\":\"sim/" + std::to_string(i) + '"'));
            EXPECT_EQ(readFileBytes(dumps[static_cast<std::size_t>(i)]), clean) << fault;
        }
        EXPECT_THAT(lines[1], HasSubstr("\"outcome\":\"failed\"")) << fault;
        // This is a prefix match, so any summary fields after "failed" are left unchecked.
        EXPECT_THAT(lines[3], HasSubstr("{\"summary\":{\"devices\":3,\"updated\":2,\"failed\":1"));
    }
}

TEST(FlashAll, EveryDeviceUpdatedExitsZeroWithOneLinePerDeviceAndStage) {
    // Per-device stage lines go to standard error, each prefixed with the device id; the "2 of 2"
    // total goes to standard output.
    const CliRun r = runKzispCli(flashArgs("KZM30220:fast;KZM30220:boot,fast", {"--all"}));
    EXPECT_EQ(r.code, kExitOk) << r.err;
    EXPECT_THAT(r.out, HasSubstr("2 of 2 devices updated"));
    for (const char* line :
         {"sim/0: erase\n", "sim/1: data\n", "sim/0: verify\n", "sim/1: return to user mode\n",
          "sim/0: updated in", "sim/1: updated in"})
        EXPECT_THAT(r.err, HasSubstr(line));
}

// More devices than the window's device list holds: a gang leaves none of them out.
TEST(FlashAll, SixteenDevicesAreAllUpdated) {
    std::string simulate = "KZR3011x:fast";
    // The first spec plus 15 more gives 16 devices, sim/0 to sim/15.
    for (int i = 1; i < 16; ++i) simulate += ";KZR3011x:fast";
    const CliRun r =
        runKzispCli({"flash", "--chip", "KZR3011x", "--file", examplePath("kzr3011x.hex"),
                     "--simulate", simulate, "--all", "--json"});
    EXPECT_EQ(r.code, kExitOk) << r.err;
    EXPECT_THAT(r.out, HasSubstr("{\"summary\":{\"devices\":16,\"updated\":16,\"failed\":0"));
    std::set<std::string> ids;
    for (const std::string& line : splitLines(r.out)) {
        // at points at the 6-character key `"id":"`. The substring runs from there to the quote
        // that closes the value, so it is `"id":"sim/12` for sim/12: the key is kept, but the
        // substrings are still distinct for distinct devices.
        const std::size_t at = line.find("\"id\":\"");
        if (line.find("\"outcome\":\"success\"") == std::string::npos || at == std::string::npos)
            continue;
        ids.insert(line.substr(at, line.find('"', at + 6) - at));
    }
    // Sixteen distinct ids on success lines show that no device was left out or counted twice.
    EXPECT_EQ(ids.size(), 16u) << r.out;
}

// A device pulled out mid-update: its failure names the report, the device's node and
// the reason, on its board line and in its JSON; its neighbour is updated.
TEST(FlashAll, ADeviceLostMidUpdateSaysWhichNodeAndWhy) {
    // An early and a late unplug point; which feature-report call then fails may differ, so the
    // regex accepts either one.
    for (const std::size_t after : {std::size_t{3}, std::size_t{40}}) {
        SCOPED_TRACE("unplugged after report " + std::to_string(after));
        const std::string simulate =
            "KZR3011x:fast;KZR3011x:fast,fault=unplug@report=" + std::to_string(after);
        const std::vector<std::string> args{
            "flash",      "--chip", "KZR3011x", "--file", examplePath("kzr3011x.hex"),
            "--simulate", simulate, "--all"};
        const std::regex why(
            "(set feature report on|get feature report from) sim/1/kzr3011x "
            "failed: the device is not attached");
        const CliRun text = runKzispCli(args);
        EXPECT_EQ(text.code, kExitUpdateFailed);
        EXPECT_TRUE(std::regex_search(text.err, why)) << text.err;
        EXPECT_THAT(text.err, HasSubstr("sim/0: updated in"));

        std::vector<std::string> json = args;
        json.push_back("--json");
        const CliRun r = runKzispCli(json);
        EXPECT_EQ(r.code, kExitUpdateFailed);
        bool named = false;
        // named is overwritten on each line that mentions sim/1, so the last such line decides the
        // result.
        for (const std::string& line : splitLines(r.out))
            if (line.find("\"id\":\"sim/1\"") != std::string::npos)
                named = std::regex_search(line, why);
        EXPECT_TRUE(named) << r.out;
    }
}

TEST(FlashCount, ProgramsTheFirstNOrNoneWhenTooFewArrive) {
    // Three devices are attached, but --count 2 programs only two, so the summary reports 2
    // devices.
    const CliRun two = runKzispCli(
        flashArgs("KZM30220:fast;KZM30220:fast;KZM30220:fast", {"--count", "2", "--json"}));
    EXPECT_EQ(two.code, kExitOk) << two.err;
    EXPECT_THAT(two.out, HasSubstr("{\"summary\":{\"devices\":2,\"updated\":2,\"failed\":0"));

    const CliRun few =
        runKzispCli(flashArgs("KZM30220:fast;KZM30220:fast", {"--count", "3", "--timeout", "0.2"}));
    EXPECT_EQ(few.code, kExitNoDevice);
    EXPECT_THAT(few.err, HasSubstr("fewer than --count asks; nothing was programmed"));
    EXPECT_EQ(few.out, "");
}

// Standard error as the workers of a gang write it: each piece handed over, the thread
// that wrote it, and whether two threads were ever writing at once.
class WatchedStream final : public std::streambuf {
  public:
    struct Piece {
        std::thread::id thread;
        std::string text;
    };

    // Returns a copy taken under the lock, so the caller can read it while workers keep writing.
    std::vector<Piece> pieces() const {
        std::lock_guard lock(mutex_);
        return pieces_;
    }
    bool overlapped() const { return overlapped_.load(); }

  protected:
    // No put area is ever set, so each multi-character write from an ostream arrives here whole
    // and becomes one Piece; returning n reports that every character was taken.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        record(std::string(s, static_cast<std::size_t>(n)));
        return n;
    }
    // Single characters arrive here; eof is a flush request and is not recorded, and not_eof
    // reports success to the stream.
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            record(std::string(1, traits_type::to_char_type(c)));
        return traits_type::not_eof(c);
    }

  private:
    void record(std::string text) {
        // inside_ counts the threads currently in record; a non-zero previous value means another
        // thread is mid-write. The check sits before the lock, so writers that the mutex would
        // otherwise quietly serialize are still seen.
        if (inside_.fetch_add(1) != 0) overlapped_.store(true);
        {
            std::lock_guard lock(mutex_);
            pieces_.push_back({std::this_thread::get_id(), std::move(text)});
        }
        inside_.fetch_sub(1);
    }

    mutable std::mutex mutex_;
    std::vector<Piece> pieces_;
    std::atomic<int> inside_{0};
    std::atomic<bool> overlapped_{false};
};

// With -v, every device's trace and the board's lines share standard error: each line a
// worker writes must leave in one piece, or two devices' lines mix inside a line.
TEST(FlashAllVerbose, EveryLineAWorkerWritesLeavesWhole) {
    WatchedStream watched;
    // runCli is called directly with this environment, so everything written to standard error
    // passes through `watched`.
    std::ostream err(&watched);
    std::ostringstream out;
    std::istringstream in;
    CliEnvironment env{out, err, in};
    const std::vector<std::string> args =
        flashArgs("KZM30220:fast;KZM30220:fast;KZM30220:fast", {"--all", "-v"});
    // The pointers come from args' strings, which outlive the runCli call.
    std::vector<const char*> argv{"kzisp-cli"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    const std::thread::id main = std::this_thread::get_id();
    ASSERT_EQ(runCli(static_cast<int>(argv.size()), argv.data(), env), kExitOk);

    const std::vector<WatchedStream::Piece> pieces = watched.pieces();
    // A trace line is '<' or '>' followed by space-separated uppercase two-digit hex, e.g. "> 02
    // 1A"; a board line is a device id, a colon and words, e.g. "sim/1: erase".
    const std::regex trace("[<>]( [0-9A-F]{2})+");
    const std::regex board("sim/[0-2]: [a-z ]+");
    std::size_t traced = 0;
    for (const WatchedStream::Piece& piece : pieces) {
        if (piece.thread == main) continue;  // after the workers, or under the board's turn
        ASSERT_FALSE(piece.text.empty());
        // Every piece from a worker must end at a newline, i.e. each write hands over one or more
        // complete lines.
        ASSERT_EQ(piece.text.back(), '\n') << "a line in pieces: '" << piece.text << "'";
        for (const std::string& line : splitLines(piece.text)) {
            EXPECT_TRUE(std::regex_match(line, trace) || std::regex_match(line, board)) << line;
            // The bool adds 1 for each trace line.
            traced += line[0] == '>' || line[0] == '<';
        }
    }
    // More than 300 trace lines shows that the workers' traces really went through this stream.
    EXPECT_GT(traced, 300u);
    EXPECT_FALSE(watched.overlapped()) << "two threads wrote standard error at once";
}

TEST(FlashAll, DeviceAllAndCountExcludeEachOther) {
    // Both pairs combine mutually exclusive selectors, and --timeout given alone is rejected too;
    // every case must give the usage code.
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"--all", "--device", "sim/0"},
          std::vector<std::string>{"--all", "--count", "2"},
          std::vector<std::string>{"--timeout", "3"}}) {
        EXPECT_EQ(runKzispCli(flashArgs("KZM30220:fast", extra)).code, kExitUsage);
    }
}

}  // namespace
}  // namespace kzisp::cli::test
