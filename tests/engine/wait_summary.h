// The waits a run recorded, folded into a short text that tests compare as a whole.
#pragma once

#include <string>
#include <vector>

#include "timing/clock.h"

namespace kzisp::test {

// The recorded waits, kind and length, with repeats folded: "D10 I5 D17x100 I150".
inline std::string waitSummary(const std::vector<VirtualClock::Wait>& waits) {
    std::string summary;
    for (std::size_t i = 0; i < waits.size();) {
        std::size_t j = i;
        while (j < waits.size() && waits[j] == waits[i]) ++j;
        if (!summary.empty()) summary += ' ';
        summary += waits[i].kind == VirtualClock::WaitKind::Delay ? 'D' : 'I';
        summary += std::to_string(waits[i].ms);
        if (j - i > 1) summary += "x" + std::to_string(j - i);
        i = j;
    }
    return summary;
}

}  // namespace kzisp::test
