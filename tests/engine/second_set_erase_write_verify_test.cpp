#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/exchange_trace.h"
#include "support/engine_harness.h"

namespace kzisp::test {
namespace {

constexpr const char* kChip = "KZM325300";

std::string failedStep(const EngineHarness& h) {
    const auto failures = h.host.failures();
    return failures.empty() ? "" : failures.front().step;
}

// Reads that followed data packet `packet` (from 0) of the main data phase.
int ackReadsAfter(const std::vector<ExchangeRecord>& log, uint32_t packet) {
    const auto first = packetReport(log, 4, packet, true);
    if (!first) return 0;
    int reads = 0;
    for (const ExchangeRecord& r : log) {
        if (r.number < *first) continue;
        if (isSet(r)) break;
        ++reads;
    }
    return reads;
}

uint32_t dataPacketsSent(const std::vector<ExchangeRecord>& log) {
    uint32_t sent = 0;
    while (packetReport(log, 4, sent)) ++sent;
    return sent;
}

bool sent(const std::vector<ExchangeRecord>& log, uint8_t command) {
    const std::string trace = commandTrace(log);
    char code[4];
    std::snprintf(code, sizeof code, "%02X", command);
    return trace.find(std::string(" ") + code) != std::string::npos;
}

TEST(SecondSetEraseWriteVerify, ProgramsFromWordFourWithAnAcknowledgedPacketEach) {
    EngineHarness h(kChip);
    const SimMemoryFacts& layout = h.chipMemory();
    const uint32_t n = layout.packetCount;
    ASSERT_TRUE(h.run()) << failedStep(h);

    EXPECT_EQ(commandTrace(h.device->exchangeLog()),
              "boot 20 2A 21 2A 22 2A 29 2A 29 2A 23 2A 24 2A 26 2A 25 2A data*3711 "
              "29 2A 29 2A 28 2A 28 2A 29 2A 29 2A 26 2A 27");
    // Every command of this set waits 5 ms (checksum 80, code option part 1 50) and then
    // 10 ms before the poll's read.
    EXPECT_EQ(waitSummary(h.clock.waits()),
              "D10 I5 I10 I5 I10 I5 I10 I5 I10 I5 I10 I5 I10 D38x100 I10 I80 I10 I5 I10 D1x3711 "
              "I5 I10 I5 I10 I5 I10 I50 I10 I5 I10 I5 I10 I80 I10");
    std::vector<int> progress{0};
    for (int p = 1; p <= 100; ++p) progress.push_back(p);
    progress.push_back(0);
    for (uint32_t i = 0; i < n; ++i) progress.push_back(static_cast<int>(100 * i / n + 1));
    progress.push_back(100);
    EXPECT_EQ(h.host.progress(), progress);
    EXPECT_EQ(h.host.stages(), (std::vector<int>{0, 1}));
    EXPECT_TRUE(h.flashHolds(0, layout.checksumLength));
    EXPECT_EQ(ackReadsAfter(h.device->exchangeLog(), n - 1), 1);
    EXPECT_EQ(h.protocolErrors(), "");
    EXPECT_FALSE(h.device->inBootLoader());
}

TEST(SecondSetEraseWriteVerify, BusyRepliesToEveryPollAreWaitedOut) {
    EngineHarness h(std::string(kChip) + ":busy=3");
    ASSERT_TRUE(h.run()) << failedStep(h);
    EXPECT_TRUE(h.flashHolds(0, h.chipMemory().checksumLength));
    EXPECT_EQ(h.protocolErrors(), "");
    EXPECT_FALSE(h.device->inBootLoader());
}

// The image's first 8 bytes belong to the boot loader and are never sent; the verify
// covers them, so an image that differs there fails after a complete write.
TEST(SecondSetEraseWriteVerify, ImageDifferingInTheBootLoaderWordsFailsTheVerify) {
    EngineHarness h(kChip);
    h.image.data[0] ^= 0x01;
    EXPECT_FALSE(h.run());
    EXPECT_EQ(failedStep(h), "verify");
    EXPECT_FALSE(sent(h.device->exchangeLog(), 0x27));
}

// Report number of the first acknowledgement read of data packet `packet`.
uint32_t ackReport(uint32_t packet) {
    EngineHarness probe(kChip);
    EXPECT_TRUE(probe.run());
    const auto report = packetReport(probe.device->exchangeLog(), 4, packet, true);
    EXPECT_TRUE(report);
    return report.value_or(0);
}

TEST(SecondSetEraseWriteVerify, BusyFirstAcknowledgementThenAckedCountsAsAccepted) {
    constexpr uint32_t k = 5;
    EngineHarness h(std::string(kChip) + ":fault=busy:1@report=" + std::to_string(ackReport(k)));
    ASSERT_TRUE(h.run()) << failedStep(h);
    EXPECT_EQ(ackReadsAfter(h.device->exchangeLog(), k), 2);
    EXPECT_EQ(ackReadsAfter(h.device->exchangeLog(), k + 1), 1);
    EXPECT_TRUE(h.flashHolds(0, h.chipMemory().checksumLength));
    EXPECT_EQ(h.protocolErrors(), "");
}

struct NoAckCase {
    const char* name;
    const char* faults;  // %u is the first acknowledgement read of packet k
};

class SecondSetUnacknowledgedPacket : public ::testing::TestWithParam<NoAckCase> {};

// Three reads without 0xFA, busy or failed: k + 1 packets went out and nothing follows,
// not even Return User Mode. A failed read must not pass for the previous packet's 0xFA.
TEST_P(SecondSetUnacknowledgedPacket, FailsAfterThreeReads) {
    constexpr uint32_t k = 7;
    const uint32_t m = ackReport(k);
    char faults[160];
    std::snprintf(faults, sizeof faults, GetParam().faults, m, m + 1, m + 2);
    EngineHarness h(std::string(kChip) + ":" + faults);
    EXPECT_FALSE(h.run());
    const auto log = h.device->exchangeLog();
    EXPECT_EQ(failedStep(h), "packet acknowledgement");
    EXPECT_EQ(dataPacketsSent(log), k + 1);
    EXPECT_EQ(ackReadsAfter(log, k), 3);
    EXPECT_EQ(log.back().number, m + 2);
    EXPECT_FALSE(sent(log, 0x27));
    EXPECT_TRUE(h.device->inBootLoader());
}

INSTANTIATE_TEST_SUITE_P(Reads, SecondSetUnacknowledgedPacket,
                         ::testing::Values(NoAckCase{"Busy", "fault=busy:3@report=%u"},
                                           NoAckCase{
                                               "ReadFails",
                                               "fault=readfail@report=%u,fault=readfail@report=%u,"
                                               "fault=readfail@report=%u"}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(SecondSetEraseWriteVerify, FailedReturnUserModeFailsACorrectlyWrittenChip) {
    EngineHarness h(std::string(kChip) + ":fault=sendfail@cmd=27");
    EXPECT_FALSE(h.run());
    EXPECT_EQ(failedStep(h), "ReturnUserMode_27");
    EXPECT_TRUE(h.flashHolds(0, h.chipMemory().checksumLength));
    EXPECT_EQ(h.host.finished(), (std::vector<bool>{false}));
    EXPECT_EQ(h.protocolErrors(), "");
}

}  // namespace
}  // namespace kzisp::test
