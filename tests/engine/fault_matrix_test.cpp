// The fault matrix: every fault kind the simulated chip can inject, aimed at every exchange
// of a clean run (report triggers 1..N), for one record per device check and the records whose
// sequence differs. Each run must fail wherever the step it hits is checked, send nothing
// once it has failed, post exactly its one status code (64-byte family), and never end in
// success unless the chip holds exactly what the clean run left: flash, code option and
// security group.
//
// The long data phases are sampled (both ends whole, short windows through the middle);
// KZISP_FAULT_MATRIX_FULL=1 in the environment runs every position.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/job_host.h"
#include "fault_run.h"
#include "sim/sim_faults.h"
#include "support/engine_harness.h"

namespace kzisp::test {
namespace {

// How a run must end when `fault` first changes the exchange `slot`: in success only where
// the protocol does not look (the unchecked final Return User Mode, raw reads whose echo
// or status nobody reads, an acknowledgement read that is retried, the one retry of Enter
// ISP Mode, a busy reply the poll waits out); in failure everywhere else.
bool successExpected(const Injection& fault, const Slot& slot, const MatrixCase& c) {
    const bool ackRead = c.course == Course::SecondSet && slot.command == "data";
    const bool rawSumRead = c.course == Course::Family64 && oneOf(slot.command, {"04", "data"});
    switch (fault.kind) {
        case FaultKind::SendFail:
        case FaultKind::Unplug:
            return c.course != Course::SecondSet && slot.command == "07";
        case FaultKind::ReadFail:
            return ackRead;
        case FaultKind::Echo:
            return ackRead || rawSumRead || slot.command == "20";
        case FaultKind::Nak:
            if (c.course == Course::Family64) return slot.command != "05";
            return !oneOf(slot.command,
                          {"02", "03", "04", "05", "06", "08", "22", "23", "24", "25", "26", "28"});
        case FaultKind::Busy:
            // Fifty exhaust the poll: only Enter ISP Mode, which checks the echo alone, goes on.
            return fault.count < 3 || slot.command == "20";
        case FaultKind::Checksum:
            return false;
    }
    return false;
}

// The status code the 64-byte family posts when a fault first hits `slot`; none for the
// early security write of the KZR3055xB.
std::optional<int> expectedStatus(const Slot& slot, const MatrixCase& c) {
    const std::string& cmd = slot.command;
    if (cmd == "boot") return 4;
    if (cmd == "01") return 5;
    if (cmd == "02") return 10;
    if (cmd == "04") return slot.sent ? 11 : 12;
    if (cmd == "05") return 13;
    if (cmd == "data") return slot.sent ? 13 : 14;
    if (cmd == "03") return c.earlySecurity ? std::nullopt : std::optional<int>(15);
    return -1;  // no failure belongs here
}

// The index of the first exchange in which the faulted run departs from the clean one.
std::optional<std::size_t> landingOf(const std::vector<ExchangeRecord>& clean,
                                     const std::vector<ExchangeRecord>& faulted) {
    const std::size_t common = std::min(clean.size(), faulted.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (!sameExchange(clean[i], faulted[i])) return i;
    }
    if (clean.size() == faulted.size()) return std::nullopt;
    return common;
}

bool everyPosition() {
    const char* full = std::getenv("KZISP_FAULT_MATRIX_FULL");
    return full != nullptr && std::string(full) == "1";
}

// The findings of one faulted run against the clean run, empty when it ended as it must.
std::vector<std::string> judge(const MatrixCase& c, const Injection& fault, const RunResult& clean,
                               const std::vector<Slot>& slots, const RunResult& r) {
    std::vector<std::string> problems;
    auto problem = [&problems](const std::string& text) { problems.push_back(text); };
    const std::optional<std::size_t> landing = landingOf(clean.log, r.log);
    std::string where = "no effect";
    if (landing) {
        const Slot& s = slots.at(std::min(*landing, slots.size() - 1));
        where = "lands on report " + std::to_string(*landing + 1) + " (" + s.command +
                (s.sent ? " sent)" : " read)");
    }
    const bool expectSuccess =
        !landing || *landing >= slots.size() || successExpected(fault, slots[*landing], c);

    if (r.finished.size() != 1 || r.lastEvent != (r.ok ? "finished ok" : "finished fail"))
        problem("jobFinished is not the one last call");
    if (!r.protocolErrors.empty()) problem("chip saw: " + r.protocolErrors);
    if (r.ok) {
        if (!expectSuccess) problem("succeeded although the step is checked (" + where + ")");
        if (!r.failures.empty()) problem("succeeded with a failure reported");
        if (r.flash != clean.flash) problem("succeeded, but the flash differs from a clean run");
        if (r.codeOption != clean.codeOption) problem("succeeded with another code option");
        if (r.security != clean.security) problem("succeeded with another security group");
        if (c.course == Course::Family64 && r.broadcasts != std::vector<int>{0})
            problem("succeeded without status 0 as its one broadcast");
        return problems;
    }
    if (expectSuccess) problem("failed where nothing checks (" + where + ")");
    if (r.failures.size() != 1) problem("failed without its one failure report");
    if (!r.reportsAtFailure || r.log.size() != *r.reportsAtFailure)
        problem("sent " + std::to_string(r.log.size() - r.reportsAtFailure.value_or(r.log.size())) +
                " report(s) after failing");
    if (c.course == Course::Family64 && landing && *landing < slots.size()) {
        const std::optional<int> status = expectedStatus(slots[*landing], c);
        const std::vector<int> expected = status ? std::vector<int>{*status} : std::vector<int>{};
        if (r.broadcasts != expected) {
            std::ostringstream text;
            text << "broadcast";
            for (int b : r.broadcasts) text << ' ' << b;
            text << " instead of " << (status ? std::to_string(*status) : "nothing") << " ("
                 << where << ")";
            problem(text.str());
        }
    } else if (c.course != Course::Family64 && !r.broadcasts.empty()) {
        problem("a chip outside the 64-byte family broadcast a status");
    }
    return problems;
}

class FaultMatrix : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(FaultMatrix, EveryFaultAtEveryExchangeEndsAsPrescribed) {
    const MatrixCase& c = GetParam();
    const RunResult clean = runCase(c, "");
    ASSERT_TRUE(clean.ok) << c.name << ": the clean run fails";
    ASSERT_EQ(clean.protocolErrors, "") << c.name;
    ASSERT_FALSE(clean.log.empty());
    const std::vector<Slot> slots = classify(clean.log, c.course == Course::Family64);
    const std::vector<uint32_t> positions = positionsOf(slots, everyPosition());

    constexpr int kShown = 25;  // findings printed per case; the rest are counted
    int findings = 0;
    int runs = 0;
    for (const Injection& fault : kInjections) {
        if (!applies(fault, c)) continue;
        for (const uint32_t position : positions) {
            const std::string rule = describe(fault, position);
            const RunResult r = runCase(c, rule);
            ++runs;
            for (const std::string& p : judge(c, fault, clean, slots, r)) {
                if (++findings <= kShown) ADD_FAILURE() << c.name << " fault=" << rule << ": " << p;
            }
        }
    }
    EXPECT_EQ(findings, 0) << c.name << ": " << findings << " finding(s) in " << runs << " runs";
    RecordProperty("runs", runs);
    RecordProperty("reports", static_cast<int>(clean.log.size()));
}

// The matrix lets a code option read go either way; this pins the one that matters: a
// chip that is still busy after the whole poll has not told its code option, so the run
// must not take F0F0F0F0 for a protected chip and succeed without writing the image's.
TEST(FaultMatrixSecondSet, CodeOptionReadStillBusyAfterThePollFails) {
    EngineHarness h("KZM325300:fault=busy:50@cmd=29#3");
    const std::vector<uint8_t> before = h.device->codeOption();
    h.image.data[2ull * h.chipMemory().codeOptionAddress] ^= 0x01;
    EXPECT_FALSE(h.run());
    ASSERT_EQ(h.host.failures().size(), 1u);
    EXPECT_EQ(h.host.failures()[0].step, "GetCodeOption_29");
    EXPECT_EQ(h.device->codeOption(), before);
    EXPECT_EQ(h.device->exchangeLog().back().direction, ExchangeDirection::DeviceToHost);
    EXPECT_TRUE(h.device->inBootLoader());
    EXPECT_EQ(h.protocolErrors(), "");
}

INSTANTIATE_TEST_SUITE_P(Chips, FaultMatrix, ::testing::ValuesIn(kFaultCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace kzisp::test
