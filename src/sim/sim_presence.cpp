/*
 * Turns each device's presence stretches into unplug and replug calls at caller-given times. The
 * schedule remembers the last state it applied, and nextChangeAfter lets a virtual-time driver
 * jump from one change to the next.
 */
#include "sim/sim_presence.h"

#include <algorithm>

namespace kzisp {

bool presentAt(const std::vector<SimPresence>& presence, uint64_t ms) {
    if (presence.empty()) return true;
    return std::any_of(presence.begin(), presence.end(), [ms](const SimPresence& p) {
        // A stretch covers arriveMs up to but not including leaveMs; with no leaveMs it lasts
        // forever.
        return p.arriveMs <= ms && (!p.leaveMs || ms < *p.leaveMs);
    });
}

SimPresenceSchedule::SimPresenceSchedule(std::vector<std::shared_ptr<SimBootLoader>> devices,
                                         std::vector<std::vector<SimPresence>> presence) {
    // Entries beyond the shorter list are dropped. Each device starts marked present, so
    // applyAt(0) unplugs only those absent at time 0.
    for (std::size_t i = 0; i < devices.size() && i < presence.size(); ++i)
        devices_.push_back({std::move(devices[i]), std::move(presence[i]), true});
    applyAt(0);
}

// Only a change of presence touches the device: one that a fault unplugged stays so until
// its schedule brings it back.
void SimPresenceSchedule::applyAt(uint64_t ms) {
    for (Device& d : devices_) {
        const bool present = presentAt(d.presence, ms);
        if (present == d.present) continue;
        d.present = present;
        if (present) {
            d.device->replug();
        } else {
            d.device->unplug();
        }
    }
}

std::optional<uint64_t> SimPresenceSchedule::nextChangeAfter(uint64_t ms) const {
    std::optional<uint64_t> next;
    const auto consider = [&](uint64_t at) {
        // Only times strictly after ms count, so passing back the returned time moves on to the
        // following change.
        if (at > ms && (!next || at < *next)) next = at;
    };
    for (const Device& d : devices_) {
        for (const SimPresence& p : d.presence) {
            consider(p.arriveMs);
            if (p.leaveMs) consider(*p.leaveMs);
        }
    }
    return next;
}

}  // namespace kzisp
