// How many reports the host sent to a simulated chip, failed ones included: with a command
// trace it shows that nothing went out after the step that failed.
#pragma once

#include <cstddef>

#include "sim/sim_boot_loader.h"

namespace kzisp::test {

inline std::size_t reportsSent(const SimBootLoader& device) {
    std::size_t sent = 0;
    for (const ExchangeRecord& r : device.exchangeLog()) {
        if (r.direction == ExchangeDirection::HostToDevice) ++sent;
    }
    return sent;
}

}  // namespace kzisp::test
