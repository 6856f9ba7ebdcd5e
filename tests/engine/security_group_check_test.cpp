// The 64-byte family's device check and its status codes: exactly one code per run (none
// for the two silent failures), and nothing sent after a failure except the Return User
// Mode of a chip that is secured once (KZR3088x) and found at another security level.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/device_check.h"
#include "engine/job_run.h"
#include "engine/reports_sent.h"
#include "engine/run_trace.h"
#include "support/engine_harness.h"

namespace kzisp::test {
namespace {

struct SecurityCase {
    const char* spec;
    int32_t level;  // codeSecurity
    bool ok;
    int status;
    const char* trace;
    std::array<uint8_t, 2> security;  // security group bytes 2 and 3 the chip holds afterwards
};

const SecurityCase kSecurityCases[] = {
    // KZR3088x already at the chosen level: no erase and no security write.
    {"KZR3088x:secure=5A5A", 1, true, 0, "boot 01 05 data 07", {0x5A, 0x5A}},
    {"KZR3088x:secure=A5A5", 2, true, 0, "boot 01 05 data 07", {0xA5, 0xA5}},
    // KZR3088x at another level: back to user mode, nothing programmed.
    {"KZR3088x:secure=5A5A", 2, false, 8, "boot 01 07", {0x5A, 0x5A}},
    {"KZR3088x:secure=A5A5", 0, false, 8, "boot 01 07", {0xA5, 0xA5}},
    // KZR3088x unsecured: programs, then writes the chosen level.
    {"KZR3088x", 0, true, 0, "boot 01 05 data 03 07", {0x00, 0x00}},
    {"KZR3088x", 1, true, 0, "boot 01 05 data 03 07", {0x5A, 0x5A}},
    // KZR3055xB takes its level before programming.
    {"KZR3055xB", 2, true, 0, "boot 01 03 05 data 07", {0xA5, 0xA5}},
    {"KZR3055x", 0, true, 0, "boot 01 02 04 05 data 03 07", {0xFF, 0xFF}},
    {"KZR3055x", 3, true, 0, "boot 01 02 04 05 data 03 07", {0xAA, 0x55}},
    {"KZR3055x", 9, true, 0, "boot 01 02 04 05 data 03 07", {0xAA, 0x55}},
    // 55 AA in the chip is refused before anything else.
    {"KZR3055x:secure=55AA", 3, false, 7, "boot 01", {0x55, 0xAA}},
    {"KZR3088x:secure=55AA", 1, false, 7, "boot 01", {0x55, 0xAA}},
};

TEST(SecurityGroupCheck, SecurityLevels) {
    for (const SecurityCase& c : kSecurityCases) {
        SCOPED_TRACE(testing::Message() << c.spec << " level " << c.level);
        EngineHarness h(c.spec);
        h.job.codeSecurity = c.level;
        EXPECT_EQ(h.run(), c.ok);
        const SimMemoryFacts& memory = h.chipMemory();
        EXPECT_EQ(commandTrace(*h.device, memory.packetCount), c.trace);
        EXPECT_EQ(h.host.broadcasts(), std::vector<int>{c.status});
        const auto s = h.device->securityGroup();
        EXPECT_EQ(s[2], c.security[0]);
        EXPECT_EQ(s[3], c.security[1]);
        if (c.ok) {
            EXPECT_TRUE(h.flashHolds(0, memory.size));
        }
        EXPECT_EQ(h.protocolErrors(), "");
    }
}

struct StatusCase {
    const char* spec;
    std::optional<int> status;  // none: the run fails without a status code
    const char* step;
    const char* trace;        // "data" appears once Enable Program is answered
    std::size_t sent;         // reports the host sent: nothing goes out after the failing step
    uint8_t recordByte2 = 0;  // what the catalogue expects as version byte 2
};

const StatusCase kStatusCases[] = {
    {"KZR3055x:fault=sendfail@report=1", 4, "BootRequest", "boot", 1},
    {"KZR3055x:fault=readfail@cmd=01", 5, "GetFirmwareVersion64_01", "boot 01", 2},
    {"KZR3055x:fault=echo@cmd=01", 5, "GetFirmwareVersion64_01", "boot 01", 2},
    {"KZR3055x:rev=2", 6, "chip identity", "boot 01", 2},
    {"KZR3055x:byte2=1", 6, "chip identity", "boot 01", 2},
    {"KZR3055x:secure=55AA", 7, "security state", "boot 01", 2},
    {"KZR3088x:secure=A5A5", 8, "security level", "boot 01 07", 3},
    {"KZR3055x:byte2=1", 9, "revision", "boot 01", 2, 1},
    {"KZR3055x:fault=sendfail@cmd=02", 10, "CompareISPPassword64_02", "boot 01 02", 3},
    {"KZR3055x:fault=sendfail@cmd=04", 11, "EnableErase64_04", "boot 01 02 04", 4},
    {"KZR3055x:fault=checksum@cmd=04", 12, "blank check", "boot 01 02 04", 4},
    // The blank sum of this layout is 0x0000: an unread reply must not pass for it.
    {"KZR31100:fault=readfail@cmd=04", 12, "blank check", "boot 01 02 04", 4},
    {"KZR3055x:fault=nak@cmd=05", 13, "EnableProgram64_05", "boot 01 02 04 05 data", 5},
    {"KZR3055x:fault=sendfail@report=20", 13, "SendData", "boot 01 02 04 05 data", 17},
    {"KZR3055x:fault=checksum@cmd=05", 14, "verify", "boot 01 02 04 05 data", 1029},
    {"KZR31100:fault=readfail@report=2000", 14, "verify", "boot 01 02 04 05 data", 2053},
    {"KZR3055x:fault=sendfail@cmd=03", 15, "SetEncryptionAlgorithm64_03",
     "boot 01 02 04 05 data 03", 1030},
    // The two failures that post nothing: KZR3055xB's early security write, and a
    // version byte 2 whose layout lies beyond the table.
    {"KZR3055xB:fault=sendfail@cmd=03", std::nullopt, "SetEncryptionAlgorithm64_03", "boot 01 03",
     3},
    {"KZR31210:byte2=1", std::nullopt, "layout selection", "boot 01", 2, 1},
};

TEST(SecurityGroupCheck, EachFailurePostsItsOneStatusCode) {
    for (const StatusCase& c : kStatusCases) {
        SCOPED_TRACE(c.spec);
        EngineHarness h(c.spec);
        h.job.codeSecurity = 1;
        h.record().identityByte2 = c.recordByte2;
        EXPECT_FALSE(h.run());
        EXPECT_EQ(h.host.broadcasts(), c.status ? std::vector<int>{*c.status} : std::vector<int>{});
        ASSERT_EQ(h.host.failures().size(), 1u);
        EXPECT_EQ(h.host.failures()[0].step, c.step);
        EXPECT_EQ(commandTrace(*h.device, h.chipMemory().packetCount), c.trace);
        EXPECT_EQ(reportsSent(*h.device), c.sent);
        EXPECT_EQ(h.host.finished(), std::vector<bool>{false});
        const auto boxes = h.host.boxes();
        if (c.status == 4) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, "Return Boot Mode Failed!!");
            EXPECT_EQ(boxes[0].caption, "Error");
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
}

// Records 9, 10 and 11 share one boot loader; the revision tells them apart, and the run
// takes what the device reported, the record staying as it was.
TEST(SecurityGroupCheck, RunTakesTheCheckedDevicesLayout) {
    EngineHarness h("KZR3033x");
    h.job.codeSecurity = 1;
    ASSERT_TRUE(h.prepareJob());
    JobRun run(h.job, h.engine.state());
    ASSERT_TRUE(checkDeviceAndProgram(run));
    EXPECT_EQ(run.target().revision, 2);
    EXPECT_EQ(run.target().layout, &kFlashLayouts[13]);
    EXPECT_EQ(kChipRecords[10].baseLayoutIndex, 13);
    EXPECT_EQ(h.engine.state().deviceVersion, (std::array<uint8_t, 4>{0x20, 0x01, 0x00, 0x02}));
    EXPECT_EQ(h.engine.state().securityGroup, (std::array<uint8_t, 4>{0xFF, 0xFF, 0x5A, 0x5A}));
}

// The boot request this check sends is the configured one when CheckDeviceCmd names it.
TEST(SecurityGroupCheck, SendsTheConfiguredBootRequest) {
    EngineHarness h("KZR3055x:bootcmd=0102030405060708");
    h.job.checkDeviceCmd = "0102030405060708";
    EXPECT_TRUE(h.run());
    EXPECT_EQ(h.protocolErrors(), "");
    EXPECT_EQ(h.host.broadcasts(), std::vector<int>{0});
}

}  // namespace
}  // namespace kzisp::test
