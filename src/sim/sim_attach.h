// Builds a simulated chip from its configuration and plugs it into a SimHidBackend at a
// Windows-like device path whose instance part serves as the serial, e.g.
// "sim/hid#vid_5e1b&pid_4537#1&5a1b0c2d&0&0000#kzm30220" (serial "1&5a1b0c2d&0&0000").
#pragma once

#include <memory>
#include <string>

#include "sim/sim_backend.h"
#include "sim/sim_boot_loader.h"
#include "sim/sim_config.h"

namespace kzisp {

class Clock;

struct SimAttachment {
    std::string path;
    std::shared_ptr<SimBootLoader> device;
};

// The path of the device at `position` (0, 1, ... for several simulated devices).
std::string SimDevicePath(const SimConfig& config, unsigned position = 0);

// `clock` (may be null) only timestamps the exchange log; it must outlive the device.
SimAttachment AttachSimulatedDevice(SimHidBackend& backend, const SimConfig& config,
                                    Clock* clock = nullptr, unsigned position = 0);

}  // namespace kzisp
