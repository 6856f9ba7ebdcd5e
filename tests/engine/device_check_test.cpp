/*
 * Tests the engine's device check, the step that asks the chip into its boot loader and compares
 * chip and image before anything is erased. EngineHarness builds a simulated chip from a spec
 * string such as "KZM30220:rev=1", with faults and IDs as options. Tests then read the device's
 * exchange log, the host's failures, boxes, progress and events, and the engine state. The checks
 * cover how the boot request bytes are parsed from a command string and how a failed send is
 * reported. They also cover the version, revision, identity and layout rules that refuse a chip,
 * where the version is read, and how VIDs and PIDs are matched. Most cases go through h.run(), and
 * a few call checkDeviceAndProgram on a JobRun directly.
 */
#include "engine/device_check.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/job_run.h"
#include "engine/run_trace.h"
#include "sim/sim_chip_facts.h"
#include "support/engine_harness.h"

namespace kzisp::test {
namespace {

using Bytes8 = std::array<uint8_t, 8>;

// Boot request sent when the command string is not exactly sixteen hex digits; the record-6
// default differs only in its last byte.
constexpr Bytes8 kDefault{0xAA, 0x55, 0xA5, 0x5A, 0xFF, 0x00, 0x33, 0xCC};
constexpr Bytes8 kDefaultKzm324200{0xAA, 0x55, 0xA5, 0x5A, 0xFF, 0x00, 0x33, 0x81};
// What the command "0102030405060708" parses to, one byte per digit pair.
constexpr Bytes8 kCounting{1, 2, 3, 4, 5, 6, 7, 8};

struct BootRequestCase {
    uint32_t record;
    const char* command;
    Bytes8 expected;
};

// A command is taken only when it has exactly 16 characters that are all hex digits of either
// case: "aAbB..." gives 0xAA, 0xBB and so on. Fifteen or seventeen characters, a non-hex letter, a
// "0x" prefix, a space or a sign all fall back to the record's default.
TEST(BootRequestBytes, DefaultOrSixteenHexDigits) {
    const BootRequestCase cases[] = {
        {0, "", kDefault},
        {6, "", kDefaultKzm324200},
        {0, "0102030405060708", kCounting},
        {6, "0102030405060708", kCounting},
        {0, "aAbBcCdDeEfF0019", {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00, 0x19}},
        {0, "010203040506070", kDefault},             // 15 characters
        {6, "01020304050607080", kDefaultKzm324200},  // 17 characters
        {0, "01020304050607G8", kDefault},            // not hex
        {0, "0x02030405060708", kDefault},            // a prefix is no digit
        {0, "01 2030405060708", kDefault},
        {0, "-1020304050607080", kDefault},
    };
    for (const BootRequestCase& c : cases) {
        // Labels every failure with the record and command of the row.
        SCOPED_TRACE(std::string("record ") + std::to_string(c.record) + " \"" + c.command + "\"");
        EXPECT_EQ(bootRequestBytes(kChipRecords.at(c.record), c.command), c.expected);
    }
}

// Bytes of the first report the simulated device received, or empty when nothing was sent.
std::vector<uint8_t> firstReport(const EngineHarness& h) {
    const auto log = h.device->exchangeLog();
    return log.empty() ? std::vector<uint8_t>{} : log.front().bytes;
}

// The chip only enters its boot loader on request bytes 0102030405060708. A malformed
// checkDeviceCmd therefore sends the default bytes, and the run fails.
TEST(BootRequest, CheckDeviceCmdReplacesTheRequestOnlyWhenWellFormed) {
    struct Case {
        const char* command;
        bool entersBootLoader;
    };
    for (const Case c : {Case{"0102030405060708", true}, Case{"010203040506070", false},
                         Case{"01020304050607080", false}, Case{"0102030405060G08", false}}) {
        SCOPED_TRACE(c.command);
        EngineHarness h("KZM30220:bootcmd=0102030405060708");
        h.job.checkDeviceCmd = c.command;
        EXPECT_EQ(h.run(), c.entersBootLoader);
        const Bytes8 sent = c.entersBootLoader ? kCounting : kDefault;
        // Each report is a leading 0x00 followed by the eight request bytes.
        std::vector<uint8_t> expected{0x00};
        expected.insert(expected.end(), sent.begin(), sent.end());
        EXPECT_EQ(firstReport(h), expected);
        if (!c.entersBootLoader) {
            // The application firmware ignored the request, so its reply echoes nothing.
            EXPECT_EQ(h.host.failures().at(0).step, "GetFirmwareVersion_01");
        }
    }
}

TEST(BootRequest, NotSentShowsTheBoxAndSendsNothingMore) {
    // The first report fails to send, and the run must stop right there.
    EngineHarness h("KZM30220:fault=sendfail@report=1");
    EXPECT_FALSE(h.run());
    ASSERT_EQ(h.host.boxes().size(), 1u);
    EXPECT_EQ(h.host.boxes()[0].text, "Return Boot Mode Failed!!");
    EXPECT_EQ(h.host.boxes()[0].caption, "Error");
    EXPECT_EQ(h.host.boxes()[0].buttons, MessageBoxButtons::Ok);
    // The failed report is the only exchange: no retry and no wait follows it.
    EXPECT_EQ(h.device->exchangeLog().size(), 1u);
    EXPECT_TRUE(h.clock.waits().empty());
    // Order matters here: the box is shown before the failure is recorded and the run finishes.
    EXPECT_EQ(h.host.events(), (std::vector<std::string>{"box Return Boot Mode Failed!!",
                                                         "failed BootRequest", "finished fail"}));
}

// Ways a case spoils the match between image and chip before running.
enum class Tweak { None, BlankVersion, Revision, Identity };

struct CheckCase {
    const char* spec;
    Tweak tweak;
    const char* failedStep;
};

void apply(EngineHarness& h, Tweak tweak) {
    // For these chips the image offset of the version is twice the version address; the KZM32640
    // test below reads it at the address itself.
    const uint32_t at = 2 * h.chipMemory().versionAddress;
    switch (tweak) {
        case Tweak::None:
            break;
        case Tweak::BlankVersion:
            // Zeroes the first three version bytes, which some chips accept as a blank image only
            // at revision 0.
            h.image.data[at] = h.image.data[at + 1] = h.image.data[at + 2] = 0;
            break;
        case Tweak::Revision:
            // Flips the low bit of the fourth version byte, so the image's revision no longer
            // equals the chip's.
            h.image.data[at + 3] ^= 1;
            break;
        case Tweak::Identity:
            // Flips bit 6 of the record's chip byte, so the chip no longer matches its own record.
            h.record().chipByte ^= 0x40;
            break;
    }
}

// Each row must fail at exactly one step, named in the row.
class DeviceCheckRefuses : public ::testing::TestWithParam<CheckCase> {};

TEST_P(DeviceCheckRefuses, BeforeAnythingIsErased) {
    const CheckCase& c = GetParam();
    EngineHarness h(c.spec);
    apply(h, c.tweak);

    EXPECT_FALSE(h.run());
    ASSERT_EQ(h.host.failures().size(), 1u);
    EXPECT_EQ(h.host.failures()[0].step, c.failedStep);
    // Only the boot request and command 01 went out, so no erase or write command was sent.
    EXPECT_EQ(commandTrace(*h.device, 0), "boot 01");
    EXPECT_TRUE(h.host.boxes().empty());
    EXPECT_TRUE(h.host.progress().empty());
    EXPECT_TRUE(h.device->inBootLoader());  // left there: only sequences return it
    EXPECT_EQ(h.host.events().back(), "finished fail");
}

INSTANTIATE_TEST_SUITE_P(Rules, DeviceCheckRefuses,
                         ::testing::Values(
                             // The blank case is for revision 0 only.
                             CheckCase{"KZM30220:rev=1", Tweak::BlankVersion, "version check"},
                             CheckCase{"KZM31100:rev=1", Tweak::BlankVersion, "version check"},
                             // Equal-only checks take no blank image and no other revision.
                             CheckCase{"KZM31650", Tweak::BlankVersion, "version check"},
                             CheckCase{"KZM31650", Tweak::Revision, "version check"},
                             CheckCase{"KZM31870B", Tweak::Revision, "version check"},
                             CheckCase{"KZM31100B", Tweak::Revision, "version check"},
                             // A revision the table has no sequence for, even with equal versions.
                             CheckCase{"KZM31650:rev=1", Tweak::None, "revision"},
                             CheckCase{"KZM30220B:rev=1", Tweak::None, "revision"},
                             CheckCase{"KZM30880F:rev=1", Tweak::None, "revision"},
                             CheckCase{"KZM30220:rev=2", Tweak::None, "revision"},
                             CheckCase{"KZM30220", Tweak::Identity, "chip identity"},
                             // Base layout 18 + 4 is past the last layout, 21.
                             CheckCase{"KZM30880F:rev=4", Tweak::None, "layout selection"},
                             CheckCase{"KZM30220:rev=255", Tweak::None, "layout selection"},
                             CheckCase{"KZM30220:fault=echo@cmd=01", Tweak::None,
                                       "GetFirmwareVersion_01"}));

TEST(DeviceCheck, LayoutBeyondTheTableLeavesTheRunsLayoutAlone) {
    // Revision 4 of KZM30880F selects a layout past the table's last entry.
    EngineHarness h("KZM30880F:rev=4");
    ASSERT_TRUE(h.prepareJob());
    JobRun run(h.job, h.engine.state());
    const FlashLayout* before = run.target().layout;
    EXPECT_FALSE(checkDeviceAndProgram(run));
    // A refused layout leaves the run's layout pointer untouched, while the revision read from the
    // chip is still recorded.
    EXPECT_EQ(run.target().layout, before);
    EXPECT_EQ(run.target().revision, 4);
}

TEST(DeviceCheck, PrefixRuleIgnoresBytesTwoAndThree) {
    // The device reports 7 in version byte 2, while the image has 0x33 and 0x44 in bytes 2 and 3,
    // and the check still passes.
    EngineHarness h("KZM30880D:byte2=7");
    const uint32_t at = 2 * h.chipMemory().versionAddress;
    h.image.data[at + 2] = 0x33;
    h.image.data[at + 3] = 0x44;
    ASSERT_TRUE(h.prepareJob());
    JobRun run(h.job, h.engine.state());
    EXPECT_TRUE(checkDeviceAndProgram(run));
    // Both versions are kept as read, differences included, and byte 2 of the device's version is
    // kept on the target.
    EXPECT_EQ(h.engine.state().imageVersion, (std::array<uint8_t, 4>{0x00, 0x09, 0x33, 0x44}));
    EXPECT_EQ(h.engine.state().deviceVersion, (std::array<uint8_t, 4>{0x00, 0x09, 0x07, 0x00}));
    EXPECT_EQ(run.target().versionByte2, 7);
}

TEST(DeviceCheck, VersionAtAByteAddressIsReadThere) {
    EngineHarness h("KZM32640");
    // The result is not checked; only the version the device check stored is looked at.
    h.run();  // whatever the code option block sequence makes of it
    const uint32_t at = h.chipMemory().versionAddress;
    EXPECT_EQ(h.engine.state().imageVersion,
              (std::array<uint8_t, 4>{h.image.data[at], h.image.data[at + 1], h.image.data[at + 2],
                                      h.image.data[at + 3]}));
    // On this chip, byte 1 of the image's version is the chip byte of its record.
    EXPECT_EQ(h.engine.state().imageVersion[1], h.record().chipByte);
}

TEST(DeviceCheck, FromZeroProgressStartsWithTheProgressAtZero) {
    EngineHarness h("KZM323100B");
    h.run();
    ASSERT_FALSE(h.host.events().empty());
    // The first host event must set the progress to 0, before any other report.
    EXPECT_EQ(h.host.events().front(), "progress 0");
}

TEST(DeviceCheck, RefusesAForeignVidWithPid7509WithoutTraffic) {
    // A PID of 7509 with a VID other than the expected one is refused at "device IDs" before any
    // report is sent.
    EngineHarness h("KZM325300:vid=1234,pid=7509");
    EXPECT_FALSE(h.run());
    EXPECT_TRUE(h.device->exchangeLog().empty());
    EXPECT_EQ(h.host.failures().at(0).step, "device IDs");
}

TEST(DeviceCheck, UnknownDeviceCheckFailsWithoutTraffic) {
    // 12 and -1 are values outside the enum's members.
    for (const int value : {12, -1}) {
        SCOPED_TRACE(value);
        const auto unknown = static_cast<DeviceCheck>(value);
        EngineHarness h("KZM30220");
        h.record().deviceCheck = unknown;
        EXPECT_FALSE(h.run());
        EXPECT_TRUE(h.device->exchangeLog().empty());
        // The run reports one finish, and it is a failure.
        EXPECT_EQ(h.host.finished(), std::vector<bool>{false});

        // The device check's entry point guards itself as well.
        EngineHarness direct("KZM30220");
        direct.record().deviceCheck = unknown;
        // The job must be prepared before a JobRun is built from it.
        ASSERT_TRUE(direct.prepareJob());
        JobRun run(direct.job, direct.engine.state());
        // Called directly, the check still refuses without traffic and records a single failure.
        EXPECT_FALSE(checkDeviceAndProgram(run));
        EXPECT_TRUE(direct.device->exchangeLog().empty());
        EXPECT_EQ(direct.host.failures().size(), 1u);
    }
}

// A chip already in its boot loader answers only to its boot-loader IDs: Start must find it
// by the catalogue's VID/PID and program it, for every chip.
TEST(DeviceCheck, EveryChipWaitingInItsBootLoaderIsFoundByItsOwnIdsAndProgrammed) {
    for (const SimChipFacts& chip : simChips()) {
        SCOPED_TRACE(chip.names.front());
        // The ":boot" option starts the simulated chip in its boot loader, named by its first
        // catalogue name.
        EngineHarness h(std::string(chip.names.front()) + ":boot");
        ASSERT_TRUE(h.run());
        EXPECT_EQ(h.foundVid, chip.bootVid);
        EXPECT_EQ(h.foundPid, chip.bootPid);
        EXPECT_EQ(h.protocolErrors(), "");
    }
}

}  // namespace
}  // namespace kzisp::test
