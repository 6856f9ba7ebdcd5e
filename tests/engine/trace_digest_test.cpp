// The wire-trace safety net: every byte the host and the simulated chip exchange, in order
// and with the virtual time between the reports, for a clean update of every chip record
// (and the revisions whose device check differs) and for every faulted run the fault
// matrix drives, kept as digests in trace_digests.txt beside this file. Whatever the code
// is called or however it is arranged, an update must keep these traces, so a change that
// is meant to be only a rearrangement has to leave this test green without touching the
// file.
//
// The waits are part of the trace: on the virtual clock they are exact, and the time a
// chip is given to erase or write is as much a part of the exchange as the bytes.
//
// When a trace is meant to change, regenerate the file on purpose and review its diff:
//   KZISP_UPDATE_TRACE_DIGESTS=1 ctest --preset ci -R TraceDigest
//   git diff tests/engine/trace_digests.txt
// A regenerating run rewrites the digests it computes and then fails, so it can never
// pass for a checking run.
#include "support/trace_digest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "catalogue/chip_catalogue.h"
#include "fault_run.h"
#include "support/engine_harness.h"
#include "wire_trace.h"

namespace kzisp::test {
namespace {

// Every record by the first of its chip names, and the revisions whose device check takes
// another path.
constexpr const char* kCleanRuns[] = {
    "KZM30220",  "KZM30220:rev=1", "KZM31100",  "KZM31100:rev=1", "KZM31650",  "KZM30220B",
    "KZM31100B", "KZM31870B",      "KZM325300", "KZM30990C",      "KZM30880D", "KZM30880D:rev=1",
    "KZR3055x",  "KZR3033x",       "KZR3011x",  "KZM323100B",     "KZR3088x",  "KZR3055xB",
    "KZM30880F", "KZM32640",       "KZR31100",  "KZR31210",
};

const char kHeader[] =
    "# Digests of the whole host<->device trace of simulated updates, checked by\n"
    "# tests/engine/trace_digest_test.cpp. Regenerate only on purpose:\n"
    "#   KZISP_UPDATE_TRACE_DIGESTS=1 ctest --preset ci -R TraceDigest\n"
    "# NAME reports=N lines=N fnv1a64=HEX every=K checkpoints=(hash of lines 1..i*K, low 32 "
    "bits)\n";

std::string cleanName(const char* spec) {
    return std::string("clean/") + spec;
}

std::string matrixName(const MatrixCase& c, const char* what) {
    std::string name = std::string("matrix/") + c.spec;
    if (c.codeSecurity != 0) name += "+security=" + std::to_string(c.codeSecurity);
    return name + "/" + what;
}

std::vector<std::string> allScenarioNames() {
    std::vector<std::string> names;
    for (const char* spec : kCleanRuns) names.push_back(cleanName(spec));
    for (const MatrixCase& c : kFaultCases) {
        names.push_back(matrixName(c, "clean"));
        for (const Injection& fault : kInjections) {
            if (applies(fault, c)) names.push_back(matrixName(c, fault.label));
        }
    }
    return names;
}

bool regenerating() {
    const char* value = std::getenv("KZISP_UPDATE_TRACE_DIGESTS");
    return value != nullptr && std::string(value) == "1";
}

struct Scenario {
    std::string name;
    uint64_t reports = 0;
    std::vector<std::string> lines;
};

// Compares each scenario with its committed digest, or, when regenerating, writes them.
void checkAgainstFile(const std::vector<Scenario>& scenarios) {
    const DigestFile file(KZISP_TRACE_DIGEST_FILE);
    if (regenerating()) {
        std::vector<TraceDigest> digests;
        for (const Scenario& s : scenarios) digests.push_back(digestOf(s.name, s.reports, s.lines));
        std::string error;
        ASSERT_TRUE(file.update(kHeader, allScenarioNames(), digests, error)) << error;
        FAIL() << "KZISP_UPDATE_TRACE_DIGESTS=1: wrote " << digests.size() << " digest(s) to "
               << KZISP_TRACE_DIGEST_FILE << "; review the diff, commit it, and run the test "
               << "again without the variable";
    }
    std::vector<std::string> problems;
    const std::map<std::string, TraceDigest> committed = file.read(problems);
    for (const std::string& p : problems) ADD_FAILURE() << p;
    for (const Scenario& s : scenarios) {
        const auto it = committed.find(s.name);
        if (it == committed.end()) {
            ADD_FAILURE() << s.name << " has no committed digest (KZISP_UPDATE_TRACE_DIGESTS=1 "
                          << "writes it)";
            continue;
        }
        const std::string difference = compareTrace(it->second, s.reports, s.lines);
        if (!difference.empty()) ADD_FAILURE() << difference;
    }
}

TEST(TraceDigest, CleanUpdateOfEveryChipRecordKeepsItsTrace) {
    std::vector<Scenario> scenarios;
    for (const char* spec : kCleanRuns) {
        EngineHarness h(spec);
        ASSERT_TRUE(h.run()) << spec << ": the clean update fails";
        ASSERT_EQ(h.protocolErrors(), "") << spec;
        const WireRun run{h.device->exchangeLog(), h.clock.nowUs()};
        scenarios.push_back({cleanName(spec), run.log.size(), wireLines(run)});
    }
    checkAgainstFile(scenarios);
}

class FaultTraceDigest : public ::testing::TestWithParam<MatrixCase> {};

// The matrix's clean run (its image's code option differs from the chip's) in full, then
// per fault kind every run the matrix makes, each told against that clean run.
TEST_P(FaultTraceDigest, EveryFaultedRunOfTheMatrixKeepsItsTrace) {
    const MatrixCase& c = GetParam();
    const RunResult cleanResult = runCase(c, "");
    ASSERT_TRUE(cleanResult.ok) << c.name << ": the clean run fails";
    const WireRun clean{cleanResult.log, cleanResult.waitedUs};
    std::vector<Scenario> scenarios{{matrixName(c, "clean"), clean.log.size(), wireLines(clean)}};
    const std::vector<uint32_t> positions =
        positionsOf(classify(clean.log, c.course == Course::Family64), false);
    for (const Injection& fault : kInjections) {
        if (!applies(fault, c)) continue;
        Scenario s{matrixName(c, fault.label), 0, {}};
        for (const uint32_t position : positions) {
            const RunResult r = runCase(c, describe(fault, position));
            s.reports += r.log.size();
            appendAgainstClean(s.lines, "fault at report " + std::to_string(position), clean,
                               {r.log, r.waitedUs});
        }
        scenarios.push_back(std::move(s));
    }
    checkAgainstFile(scenarios);
}

INSTANTIATE_TEST_SUITE_P(Routines, FaultTraceDigest, ::testing::ValuesIn(kFaultCases),
                         [](const auto& param) { return std::string(param.param.name); });

// A record added to the catalogue needs a clean run here too.
TEST(TraceDigest, CleanRunsTakeEveryRecordByItsFirstName) {
    std::set<std::string> specs(std::begin(kCleanRuns), std::end(kCleanRuns));
    std::set<uint32_t> seen;
    for (const ChipNameEntry& entry : kChipNames) {
        if (seen.insert(entry.recordIndex).second) {
            EXPECT_EQ(specs.count(entry.name), 1u) << "record " << entry.recordIndex;
        }
    }
    EXPECT_EQ(seen.size(), kChipRecordCount);
}

TEST(TraceDigest, FileHoldsOneDigestPerScenarioAndNothingElse) {
    std::vector<std::string> problems;
    const std::map<std::string, TraceDigest> committed =
        DigestFile(KZISP_TRACE_DIGEST_FILE).read(problems);
    for (const std::string& p : problems) ADD_FAILURE() << p;
    const std::vector<std::string> names = allScenarioNames();
    const std::set<std::string> known(names.begin(), names.end());
    for (const std::string& name : names) EXPECT_EQ(committed.count(name), 1u) << name;
    for (const auto& [name, digest] : committed) {
        EXPECT_EQ(known.count(name), 1u) << "a digest for no scenario: " << name;
    }
}

// The locator must bracket the first changed line however the trace changed.
TEST(TraceDigest, MismatchNamesTheWindowOfTheFirstChange) {
    std::vector<std::string> base;
    for (int i = 1; i <= 1000; ++i) base.push_back("line " + std::to_string(i));
    const TraceDigest digest = digestOf("t", 1000, base);
    ASSERT_EQ(digest.every, 64u);

    struct Case {
        const char* what;
        std::vector<std::string> lines;
        const char* window;
        const char* shows;  // a line the message must print
    };
    auto changed = [&base](std::size_t at, const std::string& text) {
        std::vector<std::string> lines = base;
        lines[at - 1] = text;
        return lines;
    };
    auto removed = [&base](std::size_t at) {
        std::vector<std::string> lines = base;
        lines.erase(lines.begin() + static_cast<long>(at - 1));
        return lines;
    };
    std::vector<std::string> longer = base;
    longer.push_back("line 1001");
    const std::vector<std::string> shorter(base.begin(), base.begin() + 100);
    const Case cases[] = {
        {"changed", changed(700, "other"), "between line 641 and line 704", "700: other"},
        {"changed first", changed(1, "other"), "between line 1 and line 64", "1: other"},
        {"changed last", changed(1000, "other"), "between line 961 and line 1000", "1000: other"},
        {"removed", removed(65), "between line 65 and line 128", "65: line 66"},
        {"appended", longer, "between line 961 and line 1001", "1001: line 1001"},
        {"cut short", shorter, "between line 65 and line 128", "the trace now ends here"},
    };
    for (const Case& c : cases) {
        const std::string message = compareTrace(digest, 1000, c.lines);
        EXPECT_NE(message.find(c.window), std::string::npos) << c.what << ":\n" << message;
        EXPECT_NE(message.find(c.shows), std::string::npos) << c.what << ":\n" << message;
    }
    EXPECT_EQ(compareTrace(digest, 1000, base), "");
    EXPECT_NE(compareTrace(digest, 999, base), "") << "a changed report count must show";
    const std::optional<TraceDigest> again = parseDigestLine(formatDigestLine(digest));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(compareTrace(*again, 1000, base), "");
}

}  // namespace
}  // namespace kzisp::test
