// Whole runs of the 64-byte family and of the KZM32640 with its code option block against
// the simulated chip, in virtual time.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/reports_sent.h"
#include "engine/run_trace.h"
#include "image/firmware_image.h"
#include "support/engine_harness.h"

namespace kzisp::test {
namespace {

// Progress of the 64-byte family: the erase wait's 0..100 when it erases, then 0, one position
// per packet, and 100.
std::vector<int> progressOfFamily64(bool erases, uint32_t packets) {
    std::vector<int> positions;
    if (erases) {
        for (int p = 0; p <= 100; ++p) positions.push_back(p);
    }
    positions.push_back(0);
    for (uint32_t i = 0; i < packets; ++i)
        positions.push_back(static_cast<int>(100 * i / packets + 1));
    positions.push_back(100);
    return positions;
}

struct FamilyCase {
    const char* spec;
    bool erases;
    const char* waits;
    const char* trace;
    std::array<uint8_t, 2> security;  // security group bytes 2 and 3 the chip holds afterwards
};

// codeSecurity 0 throughout: KZR3088x and KZR3055xB get 00 00, the others FF FF. KZR3055x's
// layout has an erase-wait factor of 2, so its erase waits 100 × 2 × 11 ms.
const FamilyCase kFamilyCases[] = {
    {"KZR3055x",
     true,
     "D10 I10x4 D11x200 I10 D1x1024 I10x2",
     "boot 01 02 04 05 data 03 07",
     {0xFF, 0xFF}},
    {"KZR3033x",
     true,
     "D10 I10x4 D11x100 I10 D1x512 I10x2",
     "boot 01 02 04 05 data 03 07",
     {0xFF, 0xFF}},
    {"KZR3011x",
     true,
     "D10 I10x4 D11x100 I10 D1x256 I10x2",
     "boot 01 02 04 05 data 03 07",
     {0xFF, 0xFF}},
    {"KZR3088x", false, "D10 I10x2 D20 D8x480 I10x2", "boot 01 05 data 03 07", {0x00, 0x00}},
    {"KZR3055xB", false, "D10 I10x4 D20 D8x1024", "boot 01 03 05 data 07", {0x00, 0x00}},
    {"KZR31100", true, "D10 I10x5 D8x2048 I10x2", "boot 01 02 04 05 data 03 07", {0xFF, 0xFF}},
    {"KZR31210", true, "D10 I10x5 D8x4096 I10x2", "boot 01 02 04 05 data 03 07", {0xFF, 0xFF}},
};

TEST(Family64Sequence, ProgramsEveryRecordOfTheFamily) {
    for (const FamilyCase& c : kFamilyCases) {
        SCOPED_TRACE(c.spec);
        EngineHarness h(c.spec);
        ASSERT_TRUE(h.run());
        ASSERT_NE(h.chosenLayout(), nullptr);
        const FlashLayout& layout = *h.chosenLayout();
        EXPECT_EQ(layout.index, h.device->memoryIndex());
        EXPECT_TRUE(h.flashHolds(0, layout.imageLength));
        EXPECT_EQ(h.protocolErrors(), "");
        EXPECT_EQ(commandTrace(*h.device, layout.packetCount), c.trace);
        EXPECT_EQ(waitSummary(h.clock.waits()), c.waits);
        EXPECT_EQ(h.host.progress(), progressOfFamily64(c.erases, layout.packetCount));
        const std::vector<int> stages = c.erases ? std::vector<int>{0, 1} : std::vector<int>{1};
        EXPECT_EQ(h.host.stages(), stages);
        const auto s = h.device->securityGroup();
        EXPECT_EQ(s[2], c.security[0]);
        EXPECT_EQ(s[3], c.security[1]);
        EXPECT_EQ(h.host.broadcasts(), std::vector<int>{0});
        EXPECT_EQ(h.host.finished(), std::vector<bool>{true});
        EXPECT_TRUE(h.host.boxes().empty());
    }
}

// The KZM32640: 32-byte code option block at 0x3FE0, 192 packets of 64 bytes, a byte
// sum over the first 0x3000 bytes.
constexpr uint32_t kBlockAt = 0x3FE0;
constexpr uint32_t kProgrammed = 0x3000;
constexpr uint32_t kPackets = 192;

std::string blockSpec(uint8_t lastByte) {
    std::string hex(62, 'F');
    const char digits[] = "0123456789ABCDEF";
    hex += digits[lastByte >> 4];
    hex += digits[lastByte & 0x0F];
    return "KZM32640:codeoption=" + hex;
}

struct PauseCase {
    uint8_t chipLastByte;
    uint8_t imageLastByte;
    const char* waits;
};

// The long pause only when the image sets bit 0 of the block's last byte on a chip that has
// it clear.
const PauseCase kPauseCases[] = {
    {0xFE, 0x01, "D10 I5x2 I10x2 D3300 I5 D2x192 I150"},
    {0xFF, 0x01, "D10 I5x2 I10x2 I5 D2x192 I150"},
    {0xFE, 0x00, "D10 I5x2 I10x2 I5 D2x192 I150"},
    {0xFF, 0xFE, "D10 I5x2 I10x2 I5 D2x192 I150"},
};

TEST(CodeOptionBlockSequence, WritesTheCodeBlockThenTheDataAndVerifies) {
    for (const PauseCase& c : kPauseCases) {
        SCOPED_TRACE(testing::Message()
                     << "chip " << int{c.chipLastByte} << " image " << int{c.imageLastByte});
        EngineHarness h(blockSpec(c.chipLastByte));
        h.image.data[kBlockAt + 31] = c.imageLastByte;
        ASSERT_TRUE(h.run());
        EXPECT_TRUE(h.flashHolds(0, kProgrammed));
        EXPECT_TRUE(h.flashHolds(kBlockAt, 32));
        EXPECT_EQ(h.protocolErrors(), "");
        EXPECT_EQ(commandTrace(*h.device, kPackets), "boot 01 02 09 03 09 05 data 06 07");
        EXPECT_EQ(waitSummary(h.clock.waits()), c.waits);
        std::vector<int> progress{0};
        for (uint32_t i = 0; i < kPackets; ++i)
            progress.push_back(static_cast<int>(95 * i / kPackets + 1));
        progress.push_back(100);
        EXPECT_EQ(h.host.progress(), progress);
        EXPECT_EQ(h.host.stages(), std::vector<int>{1});
        EXPECT_TRUE(h.host.broadcasts().empty());
        EXPECT_EQ(h.host.finished(), std::vector<bool>{true});
    }
}

struct FailureCase {
    const char* fault;
    const char* step;
    const char* trace;  // "data" appears once Enable Program is answered
    std::size_t sent;   // reports the host sent: nothing goes out after the failing step
    bool programBox;
};

const FailureCase kSequenceIFailures[] = {
    {"nak@cmd=02", "CompareISPPassword_02", "boot 01 02", 3, false},
    {"readfail@cmd=09", "GetCodeOption64_09", "boot 01 02 09", 4, false},
    {"sendfail@cmd=03", "SetEncryptionAlgorithm64_03", "boot 01 02 09 03", 5, false},
    {"echo@cmd=09#2", "GetCodeOption64_09", "boot 01 02 09 03 09", 6, false},
    {"nak@cmd=05", "EnableProgram_05", "boot 01 02 09 03 09 05 data", 7, true},
    {"sendfail@report=40", "SendData", "boot 01 02 09 03 09 05 data", 35, false},
    {"checksum@cmd=06", "verify", "boot 01 02 09 03 09 05 data 06", 200, false},
    {"readfail@cmd=06", "GetCheckSum_06", "boot 01 02 09 03 09 05 data 06", 200, false},
};

TEST(CodeOptionBlockSequence, StopsAtTheFirstFailingStep) {
    for (const FailureCase& c : kSequenceIFailures) {
        SCOPED_TRACE(c.fault);
        EngineHarness h(std::string("KZM32640:fault=") + c.fault);
        EXPECT_FALSE(h.run());
        ASSERT_EQ(h.host.failures().size(), 1u);
        EXPECT_EQ(h.host.failures()[0].step, c.step);
        EXPECT_EQ(commandTrace(*h.device, kPackets), c.trace);
        EXPECT_EQ(reportsSent(*h.device), c.sent);
        const auto boxes = h.host.boxes();
        if (c.programBox) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, "Program Failed!!");
            EXPECT_EQ(boxes[0].caption, "error");
            EXPECT_EQ(boxes[0].buttons, MessageBoxButtons::Ok);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        EXPECT_TRUE(h.host.broadcasts().empty());
        EXPECT_EQ(h.host.finished(), std::vector<bool>{false});
    }
}

}  // namespace
}  // namespace kzisp::test
