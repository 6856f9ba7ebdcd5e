/*
 * Exercises the first-set erase, write and verify sequence on the simulated chip through
 * EngineHarness, which runs a job and then exposes the device's command log, the clock's waits and
 * the host's progress, stages, message boxes and failures. A parameterised suite runs every record
 * and revision and compares each against one of four expected variants, A to D. Further tests
 * cover the X'tal question, a protected chip's code option, failures at the blank sum, the verify
 * sum and a data packet, and packet-count edge cases. The edge cases call
 * eraseWriteVerifyWithoutEncryption directly on a chip that starts in its boot loader.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "engine/job_run.h"
#include "engine/run_trace.h"
#include "engine/sequences.h"
#include "support/engine_harness.h"

namespace kzisp::test {
namespace {

// What each variant sends, with the data packets folded into "data".
const char* expectedTrace(char sequence) {
    // A alone has the 09 09 pair that ends the XtalCheck trace when the answer is No; B drops it,
    // C also drops 03, and D also drops the six reports between the data and 06.
    switch (sequence) {
        case 'A':
            return "boot 01 02 09 09 03 04 06 05 data 09 09 08 08 09 09 06 07";
        case 'B':
            return "boot 01 02 03 04 06 05 data 09 09 08 08 09 09 06 07";
        case 'C':
            return "boot 01 02 04 06 05 data 09 09 08 08 09 09 06 07";
        default:
            return "boot 01 02 04 06 05 data 06 07";
    }
}

// Boot request settle; version, password and (A, B) encryption; erase steps; blank sum;
// Enable Program; packets; (not D) Set Code Option part 1; verify sum.
std::string expectedWaits(char sequence, const ChipTiming& timing, uint32_t packets) {
    // One I5 wait per exchange of version and password, plus a third where the encryption step
    // runs.
    std::string waits = sequence == 'A' || sequence == 'B' ? "D10 I5x3" : "D10 I5x2";
    // The erase is 100 steps of eraseStepDelay each, and every data packet waits packetDelay once.
    waits += " D" + std::to_string(timing.eraseStepDelay) + "x100 I150 I5 D" +
             std::to_string(timing.packetDelay) + "x" + std::to_string(packets);
    // D sends no Set Code Option part 1, so it has no I50.
    if (sequence != 'D') waits += " I50";
    return waits + " I150";
}

// The erase reports 0 to 100 in single steps, then progress restarts at 0 with one value per
// packet. With 4 packets these are 100*i/4+1 = 1, 26, 51, 76, followed by 100.
std::vector<int> expectedProgress(uint32_t packets) {
    std::vector<int> progress{0};
    for (int p = 1; p <= 100; ++p) progress.push_back(p);
    progress.push_back(0);
    for (uint32_t i = 0; i < packets; ++i)
        progress.push_back(static_cast<int>(100 * i / packets + 1));
    progress.push_back(100);
    return progress;
}

// An image without a version: bytes 0..2 of the version word zero.
void blankVersion(EngineHarness& h) {
    // versionAddress is a word address, so its bytes start at twice it in the image.
    const uint32_t at = 2 * h.chipMemory().versionAddress;
    for (uint32_t k = 0; k < 3; ++k) h.image.data[at + k] = 0;
}

struct SuccessCase {
    const char* spec;
    bool blankVersion;
    char sequence;
};

// Gives gtest a readable parameter name in failure output, such as "KZM30220 blank -> A".
void PrintTo(const SuccessCase& c, std::ostream* os) {
    *os << c.spec << (c.blankVersion ? " blank" : "") << " -> " << c.sequence;
}

class FirstSetRun : public ::testing::TestWithParam<SuccessCase> {};

TEST_P(FirstSetRun, ProgramsVerifiesAndReturnsToUserMode) {
    const SuccessCase& c = GetParam();
    EngineHarness h(c.spec);
    if (c.blankVersion) blankVersion(h);
    const SimMemoryFacts& layout = h.chipMemory();
    // at() throws if the record's timingIndex lies outside kChipTimings.
    const ChipTiming& timing = kChipTimings.at(static_cast<std::size_t>(h.record().timingIndex));

    // On failure, prints the first reported reason when there is one.
    ASSERT_TRUE(h.run()) << (h.host.failures().empty() ? "" : h.host.failures()[0].reason);

    EXPECT_EQ(commandTrace(*h.device, layout.packetCount), expectedTrace(c.sequence));
    EXPECT_EQ(waitSummary(h.clock.waits()), expectedWaits(c.sequence, timing, layout.packetCount));
    EXPECT_EQ(h.host.progress(), expectedProgress(layout.packetCount));
    // Stage 0 and then stage 1, with nothing else.
    EXPECT_EQ(h.host.stages(), (std::vector<int>{0, 1}));
    // The flash must match the image over the first checksumLength bytes.
    EXPECT_TRUE(h.flashHolds(0, layout.checksumLength));
    EXPECT_TRUE(h.host.boxes().empty());
    EXPECT_EQ(h.protocolErrors(), "");
    // The run must leave the chip out of its boot loader.
    EXPECT_FALSE(h.device->inBootLoader());
    // The run chose the layout of the device it checked.
    ASSERT_NE(h.chosenLayout(), nullptr);
    EXPECT_EQ(h.chosenLayout()->index, h.device->memoryIndex());
    EXPECT_EQ(h.host.events().back(), "finished ok");
}

// A blank version changes the variant for KZM31100B and KZM30990C, from C to B; every other pair
// keeps its variant.
INSTANTIATE_TEST_SUITE_P(
    EveryRecordAndRevision, FirstSetRun,
    ::testing::Values(SuccessCase{"KZM30220", false, 'A'}, SuccessCase{"KZM30220", true, 'A'},
                      SuccessCase{"KZM30220:rev=1", false, 'A'},
                      SuccessCase{"KZM31100", false, 'B'}, SuccessCase{"KZM31100", true, 'B'},
                      SuccessCase{"KZM31100:rev=1", false, 'C'},
                      SuccessCase{"KZM31650", false, 'A'}, SuccessCase{"KZM30220B", false, 'A'},
                      SuccessCase{"KZM30220B", true, 'A'}, SuccessCase{"KZM31100B", false, 'C'},
                      SuccessCase{"KZM31100B", true, 'B'}, SuccessCase{"KZM31870B", false, 'A'},
                      SuccessCase{"KZM30990C", false, 'C'}, SuccessCase{"KZM30990C", true, 'B'},
                      SuccessCase{"KZM30880D", false, 'D'}));

// The image asks for another oscillator than the chip has.
void mismatchXtal(EngineHarness& h) {
    // Byte 6 of the code option carries the X'tal bits; flipping only the xtalMask bits makes the
    // image disagree with the chip.
    const uint32_t at = 2 * h.chipMemory().codeOptionAddress + 6;
    h.image.data[at] = static_cast<uint8_t>(h.image.data[at] ^ h.chipMemory().xtalMask);
}

TEST(XtalCheck, NoLeavesTheChipUntouched) {
    EngineHarness h("KZM30220");
    mismatchXtal(h);
    // The queued answer is taken by the one Yes/No box the run raises.
    h.host.answerYesNo({MessageBoxAnswer::No});

    EXPECT_FALSE(h.run());
    ASSERT_EQ(h.host.boxes().size(), 1u);
    EXPECT_EQ(h.host.boxes()[0].text,
              "X'tal setting in code option does not match!! Do you want to continue?");
    EXPECT_EQ(h.host.boxes()[0].caption, "Error");
    EXPECT_EQ(h.host.boxes()[0].buttons, MessageBoxButtons::YesNo);
    // The run stops at the question, before any erase command reaches the chip.
    EXPECT_EQ(commandTrace(*h.device, 0), "boot 01 02 09 09");
    EXPECT_EQ(h.host.failures().at(0).step, "X'tal check");
    EXPECT_TRUE(h.host.progress().empty());
    EXPECT_TRUE(h.device->inBootLoader());
}

TEST(XtalCheck, YesGoesOnAndWritesTheImagesCodeOption) {
    EngineHarness h("KZM30220");
    mismatchXtal(h);
    h.host.answerYesNo({MessageBoxAnswer::Yes});

    EXPECT_TRUE(h.run());
    EXPECT_EQ(h.host.boxes().size(), 1u);
    const std::vector<uint8_t> option = h.device->codeOption();
    const uint32_t at = 2 * h.chipMemory().codeOptionAddress;
    // After Yes, every code option byte on the chip equals the image's.
    EXPECT_TRUE(std::equal(option.begin(), option.end(), h.image.data.begin() + at));
    EXPECT_EQ(h.protocolErrors(), "");
}

TEST(XtalCheck, SequencesWithoutTheCheckNeverAsk) {
    // These specs use variants B, C and D, none of which sends the 09 09 pair.
    for (const char* spec : {"KZM31100", "KZM31100:rev=1", "KZM30880D"}) {
        SCOPED_TRACE(spec);
        EngineHarness h(spec);
        mismatchXtal(h);
        EXPECT_TRUE(h.run());
        EXPECT_TRUE(h.host.boxes().empty());
    }
}

TEST(XtalCheck, OnlyTheMaskedBitsCount) {
    EngineHarness h("KZM30220");
    const uint32_t at = 2 * h.chipMemory().codeOptionAddress + 6;
    // Flips every bit except the X'tal bits, so the oscillator still agrees with the chip.
    h.image.data[at] = static_cast<uint8_t>(h.image.data[at] ^ ~h.chipMemory().xtalMask);
    // The security bits differ too; on this unprotected chip that is the image's choice.
    EXPECT_TRUE(h.run());
    EXPECT_TRUE(h.host.boxes().empty());
}

TEST(CodeOptionUpdate, ProtectedChipKeepsItsCodeOption) {
    // Byte 6 = 0xBD: the security bits 0x42 read 0, the chip is protected.
    EngineHarness h("KZM30220:codeoption=FFFFFFFFFFFFBDFF");
    ASSERT_TRUE(h.run());
    // Compared with A, 08 08 09 09 is missing, so the protected chip's code option is never
    // rewritten.
    EXPECT_EQ(commandTrace(*h.device, h.chipMemory().packetCount),
              "boot 01 02 09 09 03 04 06 05 data 09 09 06 07");
    EXPECT_EQ(h.device->codeOption(),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xBD, 0xFF}));
    EXPECT_EQ(h.protocolErrors(), "");
}

TEST(FirstSetFailures, WrongBlankChecksumStopsBeforeData) {
    // The first arrival of 06 is the blank sum, and its checksum is corrupted.
    EngineHarness h("KZM30220:fault=checksum@cmd=06#1");
    EXPECT_FALSE(h.run());
    EXPECT_EQ(commandTrace(*h.device, 0), "boot 01 02 09 09 03 04 06");
    ASSERT_EQ(h.host.failures().size(), 1u);
    EXPECT_EQ(h.host.failures()[0].step, "blank check");
    // The failure reports the blank checksum the chip should have returned.
    EXPECT_EQ(h.host.failures()[0].expected, h.chipMemory().blankChecksum);
    EXPECT_TRUE(h.device->inBootLoader());
}

TEST(FirstSetFailures, WrongVerifyChecksumFailsWithoutReturnUserMode) {
    // The second 06 is the verify sum, and the trace must end on it without a 07.
    EngineHarness h("KZM31100:rev=1,fault=checksum@cmd=06#2");
    EXPECT_FALSE(h.run());
    EXPECT_EQ(h.host.failures().at(0).step, "verify");
    const std::string trace = commandTrace(*h.device, h.chipMemory().packetCount);
    EXPECT_EQ(trace.substr(trace.size() - 5), "09 06");
    EXPECT_TRUE(h.device->inBootLoader());
}

TEST(FirstSetFailures, DataPacketNotSentEndsTheRun) {
    // Reports: boot request, version (2), password (2), erase, erase result, blank sum
    // (2), Enable Program (2); report 14 is the third data packet.
    EngineHarness h("KZM31100:rev=1,fault=sendfail@report=14");
    EXPECT_FALSE(h.run());
    EXPECT_EQ(h.host.failures().at(0).step, "SendData");
    // Progress stops at the value that expectedProgress gives packet index 1.
    EXPECT_EQ(h.host.progress().back(), 1 + 100 * 1 / h.chipMemory().packetCount);
    EXPECT_TRUE(h.device->inBootLoader());
}

// Runs the sequence without the X'tal check and encryption setting directly on a chip already in
// its boot loader, with the chip's layout but another packet count.
class PacketCount : public ::testing::Test {
  protected:
    bool runWithPackets(uint16_t packets) {
        // Copies the chip's table entry, so changing packetCount leaves kFlashLayouts untouched.
        layout = kFlashLayouts[h.device->memoryIndex()];
        layout.packetCount = packets;
        // Beyond the packets the chip stays erased, and so must the image for the verify.
        const auto end = h.image.data.begin() + layout.checksumLength;
        // The image keeps 16 bytes plus 8 per packet; with 4 packets, bytes 48 up to
        // checksumLength become 0xFF.
        std::fill(h.image.data.begin() + 16 + 8 * packets, end, uint8_t{0xFF});
        // JobRun needs a prepared job; without one the test reports false.
        if (!h.prepareJob()) return false;
        JobRun run(h.job, h.engine.state());
        // layout is a fixture member, so it outlives the run that points at it.
        run.target().layout = &layout;
        return eraseWriteVerifyWithoutEncryption(run);
    }

    // The ":boot" chip starts in its boot loader, so the traces below have no boot request and no
    // 01.
    EngineHarness h{"KZM30220:boot"};
    FlashLayout layout{};
};

TEST_F(PacketCount, ZeroPacketsJumpsToHundredAndStillVerifies) {
    EXPECT_TRUE(runWithPackets(0));
    std::vector<int> expected{0};
    for (int p = 1; p <= 100; ++p) expected.push_back(p);
    // With no packets, progress goes from 0 straight to 100, and the verify still runs.
    expected.insert(expected.end(), {0, 100});
    EXPECT_EQ(h.host.progress(), expected);
    EXPECT_EQ(commandTrace(*h.device, 0), "02 04 06 05 09 09 08 08 09 09 06 07");
    EXPECT_EQ(h.protocolErrors(), "");
}

TEST_F(PacketCount, FourPacketsStepThroughQuarters) {
    EXPECT_TRUE(runWithPackets(4));
    const std::vector<int> progress = h.host.progress();
    ASSERT_GE(progress.size(), 5u);
    // The last five values are 1, 26, 51, 76 and 100, one per quarter and then the end.
    EXPECT_EQ(std::vector<int>(progress.end() - 5, progress.end()),
              (std::vector<int>{1, 26, 51, 76, 100}));
    EXPECT_TRUE(h.flashHolds(0, 48));
    EXPECT_EQ(h.protocolErrors(), "");
}

}  // namespace
}  // namespace kzisp::test
