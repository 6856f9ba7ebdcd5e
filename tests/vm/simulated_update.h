// One whole update as `kzisp-cli flash --chip CHIP --file FILE` runs it (default IDs,
// boot-loader search on), against any HID backend and in virtual time: the VM test's
// figures and the bridge's in-process tests use it.
#pragma once

#include <string>

#include "hid/hid_backend.h"
#include "timing/clock.h"

namespace kzisp::vm {

struct UpdateOptions {
    std::string chip;
    std::string file;
    std::string password = "53190724";
};

// True when the update succeeded; otherwise false with a readable `error`.
bool runSimulatedUpdate(HidBackend& backend, const UpdateOptions& options, VirtualClock& clock,
                        std::string& error);

// How long the recorded waits last on the real clock: an ISP wait of n >= 5 ms is a sleep
// of n and then a spin of n; shorter ones and every DelayMs last n.
int64_t waitedMs(const std::vector<VirtualClock::Wait>& waits);

}  // namespace kzisp::vm
