// Plays out the arrive= and leave= times of simulated devices: at each moment, a device
// is plugged in exactly when one of its stretches of presence covers it. The time is the
// caller's (milliseconds from its start, on whatever clock it runs), so a front end on the
// real clock and a test in virtual time see the same story.
//
// Threads: one thread moves time on; the devices themselves are thread-safe, so workers
// may exchange reports with them meanwhile (an unplugged device fails every report).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sim/sim_boot_loader.h"
#include "sim/sim_config.h"

namespace kzisp {

// Whether `presence` covers the moment `ms` (an empty list covers every moment).
bool presentAt(const std::vector<SimPresence>& presence, uint64_t ms);

class SimPresenceSchedule {
  public:
    // One device per configuration, in the same order. Unplugs at once the devices that
    // are not there at time 0.
    SimPresenceSchedule(std::vector<std::shared_ptr<SimBootLoader>> devices,
                        std::vector<std::vector<SimPresence>> presence);

    // Plugs in and unplugs the devices as they stand at `ms`; time only moves forward.
    void applyAt(uint64_t ms);
    // The first arrival or departure after `ms`; none when nothing changes any more.
    std::optional<uint64_t> nextChangeAfter(uint64_t ms) const;

  private:
    struct Device {
        std::shared_ptr<SimBootLoader> device;
        std::vector<SimPresence> presence;
        bool present = true;
    };

    std::vector<Device> devices_;
};

}  // namespace kzisp
