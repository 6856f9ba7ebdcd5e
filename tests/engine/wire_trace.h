// A simulated run as it looked on the wire, as text: one line per report the host moved,
// in the --verbose form ("> " sent, "< " read, the bytes in hex) with the whole report,
// report ID first, a failed report marked FAILED, and before each the virtual time since
// the previous report. A last line holds the time the run still spent after its last
// report. Nothing in it names a function, a step or a command, so the text only changes
// when the bytes, their order or their timing change.
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "hid/tracing_backend.h"
#include "sim/sim_exchange_log.h"

namespace kzisp::test {

struct WireRun {
    std::vector<ExchangeRecord> log;
    uint64_t endUs = 0;  // the virtual clock when the run returned
};

// "+20ms", or "+0.500ms" for a time that is no whole millisecond.
inline std::string elapsed(uint64_t us) {
    char text[40];
    if (us % 1000 == 0) {
        std::snprintf(text, sizeof text, "+%" PRIu64 "ms", us / 1000);
    } else {
        std::snprintf(text, sizeof text, "+%" PRIu64 ".%03" PRIu64 "ms", us / 1000, us % 1000);
    }
    return text;
}

// Entries 0 .. log.size()-1 are the reports; entry log.size() is the end of the run.
inline std::size_t entryCount(const WireRun& run) {
    return run.log.size() + 1;
}

inline uint64_t gapBefore(const WireRun& run, std::size_t entry) {
    const uint64_t at = entry < run.log.size() ? run.log[entry].timeUs : run.endUs;
    const uint64_t before = entry == 0 ? 0 : run.log[entry - 1].timeUs;
    return at - before;
}

inline bool sameEntry(const WireRun& a, std::size_t i, const WireRun& b, std::size_t j) {
    if (gapBefore(a, i) != gapBefore(b, j)) return false;
    const bool endA = i == a.log.size();
    if (endA || j == b.log.size()) return endA && j == b.log.size();
    const ExchangeRecord& x = a.log[i];
    const ExchangeRecord& y = b.log[j];
    return x.direction == y.direction && x.ok == y.ok && x.bytes == y.bytes;
}

inline std::string entryLine(const WireRun& run, std::size_t entry) {
    std::string line = elapsed(gapBefore(run, entry));
    if (entry == run.log.size()) return line + " end";
    const ExchangeRecord& r = run.log[entry];
    line += r.direction == ExchangeDirection::HostToDevice ? " >" : " <";
    if (!r.ok) line += " FAILED";
    return line + " " + hexBytes(r.bytes);
}

inline std::vector<std::string> wireLines(const WireRun& run) {
    std::vector<std::string> lines;
    lines.reserve(entryCount(run));
    for (std::size_t i = 0; i < entryCount(run); ++i) lines.push_back(entryLine(run, i));
    return lines;
}

// A faulted run told against the clean run it departs from: a heading with how many lines
// at its start and at its end read as the clean run's, then the lines in between. With the
// clean run's own trace kept as well, this is the faulted run's whole trace, in a few lines
// instead of thousands.
inline void appendAgainstClean(std::vector<std::string>& out, const std::string& heading,
                               const WireRun& clean, const WireRun& run) {
    const std::size_t common = std::min(entryCount(clean), entryCount(run));
    std::size_t prefix = 0;
    while (prefix < common && sameEntry(clean, prefix, run, prefix)) ++prefix;
    std::size_t suffix = 0;
    while (prefix + suffix < common &&
           sameEntry(clean, entryCount(clean) - 1 - suffix, run, entryCount(run) - 1 - suffix))
        ++suffix;
    out.push_back(heading + ": the clean run's first " + std::to_string(prefix) + " and last " +
                  std::to_string(suffix) + " lines, between them:");
    for (std::size_t i = prefix; i + suffix < entryCount(run); ++i)
        out.push_back(entryLine(run, i));
}

}  // namespace kzisp::test
