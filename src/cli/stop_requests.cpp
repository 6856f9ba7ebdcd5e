/*
 * Interrupts for tests, read from a fixed list of moments in station milliseconds.
 */
#include "cli/stop_requests.h"

#include <algorithm>

namespace kzisp::cli {

int ScheduledStopRequests::count(uint64_t nowMs) const {
    // Inclusive: an interrupt due at 500 counts from 500 on.
    return static_cast<int>(
        std::count_if(atMs_.begin(), atMs_.end(), [nowMs](uint64_t at) { return at <= nowMs; }));
}

std::optional<uint64_t> ScheduledStopRequests::nextAfter(uint64_t nowMs) const {
    std::optional<uint64_t> next;
    for (const uint64_t at : atMs_)
        if (at > nowMs && (!next || at < *next)) next = at;
    return next;
}

}  // namespace kzisp::cli
