/*
 * Tracks devices by comparing each listing with a map of known paths. look() ages the missing
 * paths, turns those missing for goneAfterMs into Left events, adds new paths as Arrived events,
 * and only then delivers the events. hold() pins a path against leaving. nextDue() tells the owner
 * when the earliest departure falls due, so it can schedule the next look.
 */
#include "services/polling_presence.h"

#include <algorithm>
#include <utility>

namespace kzisp {

PollingPresence::PollingPresence(Lister present, FirstLook first, uint64_t goneAfterMs)
    : present_(std::move(present)),
      goneAfterMs_(goneAfterMs),
      firstLook_(true),
      silentFirst_(first == FirstLook::Silent) {}

bool PollingPresence::start(Callback callback) {
    callback_ = std::move(callback);
    return true;
}

void PollingPresence::stop() {
    callback_ = nullptr;
}

void PollingPresence::look(uint64_t nowMs) {
    // Before start or after stop the look does nothing: no listing, no events, and the first-look
    // flag stays set for the first look that does run.
    if (!callback_) return;
    const std::vector<std::string> present = present_();
    const auto isPresent = [&present](const std::string& path) {
        return std::find(present.begin(), present.end(), path) != present.end();
    };
    std::vector<DeviceEvent> events;
    for (auto it = known_.begin(); it != known_.end();) {
        Known& known = it->second;
        // Held or present restarts the clock, and the first missing look only starts it. With
        // goneAfterMs 2000 and a device missing from 1000 on, it stays known at 2500 and leaves at
        // 3000 (3000 - 1000 >= 2000).
        if (known.held || isPresent(it->first)) {
            known.missingSinceMs.reset();
        } else if (!known.missingSinceMs) {
            known.missingSinceMs = nowMs;
        } else if (nowMs - *known.missingSinceMs >= goneAfterMs_) {
            events.push_back({DeviceChange::Left, it->first});
            // erase returns the next iterator, so the loop must skip its ++it.
            it = known_.erase(it);
            continue;
        }
        ++it;
    }
    // Silence covers only the very first look, and only arrivals; no Left can occur then, because
    // the table starts empty.
    const bool silent = firstLook_ && silentFirst_;
    firstLook_ = false;
    for (const std::string& path : present) {
        // A known path, such as a device back within goneAfterMs, makes no arrival, and a path
        // listed twice arrives once.
        if (!known_.emplace(path, Known{}).second) continue;
        if (!silent) events.push_back({DeviceChange::Arrived, path});
    }
    // The callback may hold or stop: it runs once the look is done with the table, from a
    // copy, so a stop inside it does not destroy what is running.
    const Callback callback = callback_;
    for (const DeviceEvent& event : events) {
        // Tests the member rather than the copy, so a stop() inside an earlier callback drops the
        // remaining events.
        if (!callback_) return;
        callback(event);
    }
}

void PollingPresence::hold(const std::string& path, bool held) {
    const auto it = known_.find(path);
    // An unknown path is ignored, so holding a path before a look has listed it has no effect.
    if (it == known_.end()) return;
    it->second.held = held;
    if (held) it->second.missingSinceMs.reset();
}

std::optional<uint64_t> PollingPresence::nextDue() const {
    std::optional<uint64_t> next;
    for (const auto& [path, known] : known_) {
        if (!known.missingSinceMs) continue;
        // Due is missingSince + goneAfterMs: missing since 1000 with 2000 gives 3000. The earliest
        // over all paths wins. A held path never has a missing time, so nullopt means no path is
        // pending.
        const uint64_t due = *known.missingSinceMs + goneAfterMs_;
        if (!next || due < *next) next = due;
    }
    return next;
}

}  // namespace kzisp
