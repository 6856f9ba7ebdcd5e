// The randomised fault campaign: many updates, each on one of the fault matrix's records,
// with one to three random faults (send or read failing, a wrong echo, a NAK, busy storms
// of any length, a corrupted checksum, an unplug) at random reports or commands. Where the
// matrix asks whether one fault ends a run as prescribed, the campaign asks what must hold
// whatever happens:
// - success only with the flash, code option and security group a clean run leaves;
// - after a reported failure nothing reaches the chip, except the one Return User Mode
//   that the 64-byte family's device check sends a chip secured at another level;
// - exactly one completion notice, one failure report per failed run, and the 64-byte
//   family's one status code;
// - no more waiting than the clean run's waits plus what busy replies and the protocol's
//   retries may add, and no more reports than those allow.
//
// Every run's faults come from the campaign seed and the run's index alone, so a failure
// names its seed, run and simulator text; that text by itself reproduces the run.
// Environment: KZISP_FAULT_CAMPAIGN_RUNS (default 540, thirty per record),
// KZISP_FAULT_CAMPAIGN_SEED and KZISP_FAULT_CAMPAIGN_FIRST (the first run's index).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fault_run.h"
#include "sim/sim_faults.h"

namespace kzisp::test {
namespace {

constexpr uint64_t kDefaultSeed = 20261212;
constexpr uint32_t kDefaultRuns = 540;

// Seeded numbers that come out the same with every standard library, so a seed reported
// on one machine reproduces the run on another.
class SplitMix64 {
  public:
    explicit SplitMix64(uint64_t seed) : state_(seed) {}

    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1; 0 when n is 0.
    uint32_t below(uint64_t n) { return n == 0 ? 0 : static_cast<uint32_t>(next() % n); }
    uint32_t between(uint32_t low, uint32_t high) { return low + below(uint64_t{high} - low + 1); }

  private:
    uint64_t state_;
};

struct Settings {
    uint64_t seed = kDefaultSeed;
    uint32_t runs = kDefaultRuns;
    uint32_t first = 0;
};

// Decimal, or hexadecimal after "0x"; nothing else.
std::optional<uint64_t> parseNumber(const std::string& text) {
    const bool hex = text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0;
    const std::string digits = hex ? text.substr(2) : text;
    if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") !=
                              std::string::npos)
        return std::nullopt;
    errno = 0;
    const unsigned long long value = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
    if (errno == ERANGE) return std::nullopt;
    return value;
}

template <typename T>
void readSetting(const char* name, T& value) {
    const char* text = std::getenv(name);
    if (text == nullptr) return;
    const std::optional<uint64_t> number = parseNumber(text);
    if (!number || *number > static_cast<uint64_t>(static_cast<T>(-1))) {
        ADD_FAILURE() << name << "=" << text << " is not a number this campaign can use";
        return;
    }
    value = static_cast<T>(*number);
}

Settings settingsFromEnvironment() {
    Settings s;
    readSetting("KZISP_FAULT_CAMPAIGN_SEED", s.seed);
    readSetting("KZISP_FAULT_CAMPAIGN_RUNS", s.runs);
    readSetting("KZISP_FAULT_CAMPAIGN_FIRST", s.first);
    return s;
}

// A clean run and the places faults can be aimed at.
struct CleanRun {
    RunResult result;
    std::vector<Slot> slots;
    std::vector<std::size_t> commandExchanges;  // every exchange outside the data phases
    std::vector<std::size_t> commandsSent;      // the sent reports the chip takes as commands
};

CleanRun makeCleanRun(const MatrixCase& c) {
    CleanRun clean;
    clean.result = runCase(c, std::vector<std::string>{});
    clean.slots = classify(clean.result.log, c.course == Course::Family64);
    for (std::size_t i = 0; i < clean.slots.size(); ++i) {
        const Slot& s = clean.slots[i];
        if (s.command == "data") continue;
        clean.commandExchanges.push_back(i);
        if (s.sent && s.command != "boot") clean.commandsSent.push_back(i);
    }
    return clean;
}

constexpr FaultKind kKinds[] = {FaultKind::SendFail, FaultKind::ReadFail, FaultKind::Echo,
                                FaultKind::Nak,      FaultKind::Busy,     FaultKind::Checksum,
                                FaultKind::Unplug};

// Storms the poll waits out, storms that nearly exhaust it, and storms longer than one
// poll's fifty reads, which spill into the next command's poll.
constexpr std::pair<uint32_t, uint32_t> kStorms[] = {{1, 3}, {4, 49}, {50, 120}};

// A report anywhere (a few past the clean run's end, where it finds nothing), an exchange
// of a command rather than a data packet, or the k-th arrival of a command code.
void aimAt(FaultRule& rule, const CleanRun& clean, SplitMix64& rng) {
    const std::vector<ExchangeRecord>& log = clean.result.log;
    const uint32_t pick = rng.below(10);
    if (pick < 4 || clean.commandsSent.empty()) {
        rule.report = 1 + rng.below(log.size() + 3);
    } else if (pick < 7) {
        rule.report = static_cast<uint32_t>(
            clean.commandExchanges[rng.below(clean.commandExchanges.size())] + 1);
    } else {
        const std::size_t at = clean.commandsSent[rng.below(clean.commandsSent.size())];
        rule.byCommand = true;
        rule.command = log[at].bytes[1];
        rule.occurrence = 0;
        for (const std::size_t i : clean.commandsSent) {
            if (i <= at && log[i].bytes[1] == rule.command) ++rule.occurrence;
        }
    }
}

// Busy replies only for the second set, as in the matrix: a first-set chip has no busy
// state, so there the busy word is merely a wrong reply word, which in a data read (the
// version, the code option) looks exactly like data the chip could hold.
std::vector<FaultRule> pickFaults(const MatrixCase& c, const CleanRun& clean, SplitMix64& rng) {
    std::vector<FaultRule> faults(rng.between(1, 3));
    for (FaultRule& rule : faults) {
        do {
            rule.kind = kKinds[rng.below(std::size(kKinds))];
        } while (rule.kind == FaultKind::Busy && c.course != Course::SecondSet);
        if (rule.kind == FaultKind::Busy) {
            const auto [low, high] = kStorms[rng.below(std::size(kStorms))];
            rule.count = rng.between(low, high);
        }
        aimAt(rule, clean, rng);
    }
    return faults;
}

// What a faulted run may add to the clean run's waits and reports, from the protocol's own
// numbers. Only the second set polls: every busy reply costs one more poll read after an
// IspDelay of 10 ms (a sleep and a spin, 20 ms), fifty at most per poll, so a storm of N
// replies adds at most N reads, however the polls cut it. Enter ISP Mode may send its
// command once more (IspDelay 5, then a poll: three reports), and an acknowledgement read
// of the data phase may be repeated twice for each fault. The first set neither retries
// nor polls, so its faulted runs get nothing extra.
struct Allowance {
    uint64_t waitUs = 0;
    std::size_t reports = 0;
};

constexpr uint64_t kPollReadWaitUs = 2 * 10 * 1000;
constexpr uint64_t kEnterIspRetryWaitUs = 2 * 5 * 1000 + kPollReadWaitUs;
constexpr std::size_t kEnterIspRetryReports = 3;
constexpr std::size_t kAckRereadsPerFault = 2;

Allowance allowanceFor(const MatrixCase& c, const std::vector<FaultRule>& faults) {
    Allowance extra;
    if (c.course == Course::SecondSet) {
        uint64_t busy = 0;
        bool echo = false;  // only a wrong echo makes Enter ISP Mode try again
        for (const FaultRule& f : faults) {
            busy += f.kind == FaultKind::Busy ? f.count : 0;
            echo = echo || f.kind == FaultKind::Echo;
        }
        extra.waitUs = busy * kPollReadWaitUs + (echo ? kEnterIspRetryWaitUs : 0);
        extra.reports =
            busy + (echo ? kEnterIspRetryReports : 0) + kAckRereadsPerFault * faults.size();
    }
    return extra;
}

// The findings of one run, empty when every rule held.
std::vector<std::string> judge(const MatrixCase& c, const CleanRun& cleanRun,
                               const std::vector<FaultRule>& faults, const RunResult& r) {
    const RunResult& clean = cleanRun.result;
    std::vector<std::string> problems;
    auto problem = [&problems](std::string text) { problems.push_back(std::move(text)); };
    const bool family64 = c.course == Course::Family64;

    if (r.finished.size() != 1 || r.lastEvent != (r.ok ? "finished ok" : "finished fail"))
        problem("jobFinished is not the one last call");
    if (!r.protocolErrors.empty()) problem("chip saw: " + r.protocolErrors);
    const Allowance extra = allowanceFor(c, faults);
    if (r.waitedUs > clean.waitedUs + extra.waitUs)
        problem("waited " + std::to_string(r.waitedUs) + " us, more than the clean run's " +
                std::to_string(clean.waitedUs) + " us + " + std::to_string(extra.waitUs));
    if (r.log.size() > clean.log.size() + extra.reports)
        problem(std::to_string(r.log.size()) + " reports, more than the clean run's " +
                std::to_string(clean.log.size()) + " + " + std::to_string(extra.reports));

    if (r.ok) {
        if (!r.failures.empty()) problem("succeeded with a failure reported");
        if (r.flash != clean.flash) problem("succeeded, but the flash differs from a clean run");
        if (r.codeOption != clean.codeOption) problem("succeeded with another code option");
        if (r.security != clean.security) problem("succeeded with another security group");
        if (r.broadcasts != (family64 ? std::vector<int>{0} : std::vector<int>{}))
            problem("succeeded with the wrong status broadcast");
        return problems;
    }
    if (r.failures.size() != 1) {
        problem("failed with " + std::to_string(r.failures.size()) + " failure reports");
        return problems;
    }
    const std::string& step = r.failures[0].step;
    const std::size_t at = r.reportsAtFailure.value_or(0);
    const std::size_t after = r.log.size() - std::min(at, r.log.size());
    const bool returnsToUser = step == "security level" && after == 1 &&
                               r.log.back().direction == ExchangeDirection::HostToDevice &&
                               hasCommandHeader(r.log.back()) && r.log.back().bytes[1] == 0x07;
    if (!r.reportsAtFailure || (after > 0 && !returnsToUser))
        problem(std::to_string(after) + " report(s) after failing in " + step);
    const bool silent = !family64 || (c.earlySecurity && step == "SetEncryptionAlgorithm64_03");
    const bool oneCode = r.broadcasts.size() == 1 && r.broadcasts[0] >= 4 && r.broadcasts[0] <= 15;
    if (silent ? !r.broadcasts.empty() : !oneCode)
        problem("failed in " + step + " with the wrong status broadcast");
    return problems;
}

TEST(FaultCampaign, NoRandomFaultEndsInFalseSuccessOrAnUnboundedRun) {
    const Settings settings = settingsFromEnvironment();
    std::map<std::pair<std::size_t, int32_t>, CleanRun> cleanRuns;
    constexpr int kShown = 20;  // runs with findings printed; the rest are counted
    int failedRuns = 0;
    uint32_t successes = 0;
    for (uint32_t run = settings.first; run - settings.first < settings.runs; ++run) {
        SplitMix64 rng(settings.seed ^ (uint64_t{run} * 0xD1B54A32D192ED03ull));
        const std::size_t index = run % std::size(kFaultCases);
        MatrixCase c = kFaultCases[index];
        if (c.course == Course::Family64) c.codeSecurity = static_cast<int32_t>(rng.below(4));
        auto [it, fresh] = cleanRuns.try_emplace({index, c.codeSecurity});
        if (fresh) {
            it->second = makeCleanRun(c);
            ASSERT_TRUE(it->second.result.ok) << c.name << ": the clean run fails";
            ASSERT_EQ(it->second.result.protocolErrors, "") << c.name;
        }
        const CleanRun& clean = it->second;
        const std::vector<FaultRule> faults = pickFaults(c, clean, rng);
        std::vector<std::string> texts;
        for (const FaultRule& f : faults) texts.push_back(formatFaultRule(f));
        const RunResult r = runCase(c, texts);
        successes += r.ok ? 1 : 0;
        const std::vector<std::string> problems = judge(c, clean, faults, r);
        if (problems.empty() || ++failedRuns > kShown) continue;
        std::string joined;
        for (const std::string& p : problems) joined += "\n  " + p;
        ADD_FAILURE() << "seed " << settings.seed << " run " << run << ": " << c.name
                      << ", codeSecurity " << c.codeSecurity << ", --simulate '"
                      << faultedSpec(c, texts) << "'" << joined
                      << "\n  again: KZISP_FAULT_CAMPAIGN_SEED=" << settings.seed
                      << " KZISP_FAULT_CAMPAIGN_FIRST=" << run << " KZISP_FAULT_CAMPAIGN_RUNS=1";
    }
    EXPECT_EQ(failedRuns, 0) << failedRuns << " of " << settings.runs << " runs broke a rule (seed "
                             << settings.seed << ")";
    std::printf("fault campaign: seed %llu, runs %u from %u, %u ended in success\n",
                static_cast<unsigned long long>(settings.seed), settings.runs, settings.first,
                successes);
    RecordProperty("seed", std::to_string(settings.seed));
    RecordProperty("runs", static_cast<int>(settings.runs));
}

}  // namespace
}  // namespace kzisp::test
