// Builds a simulated chip from its configuration and plugs it into a SimHidBackend: the
// device at position N is "sim/N/<chip in lower case>" on port "sim/N", e.g.
// "sim/0/kzm30220" on "sim/0". Its serial string is the configured one (none by default).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/sim_backend.h"
#include "sim/sim_boot_loader.h"
#include "sim/sim_config.h"

namespace kzisp {

class Clock;

struct SimAttachment {
    std::string path;
    std::shared_ptr<SimBootLoader> device;
};

// The port and the path of the device at `position` (0, 1, ... for several devices).
std::string simPortPath(unsigned position = 0);
std::string simDevicePath(const SimConfig& config, unsigned position = 0);

// `clock` (may be null) only timestamps the exchange log; it must outlive the device.
SimAttachment attachSimulatedDevice(SimHidBackend& backend, const SimConfig& config,
                                    Clock* clock = nullptr, unsigned position = 0);

// One device per configuration, at positions 0, 1, ...: each on a port of its own.
std::vector<SimAttachment> attachSimulatedDevices(SimHidBackend& backend,
                                                  const std::vector<SimConfig>& configs,
                                                  Clock* clock = nullptr);

}  // namespace kzisp
