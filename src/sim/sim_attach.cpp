/*
 * Names simulated devices by their position and plugs each into a SimHidBackend, with the
 * SimBootLoader shared between the backend and the returned attachment.
 */
#include "sim/sim_attach.h"

#include <cctype>
#include <string>

namespace kzisp {

std::string simPortPath(unsigned position) {
    return "sim/" + std::to_string(position);
}

std::string simDevicePath(const SimConfig& config, unsigned position) {
    std::string chip = config.chipName;
    // Lower-cases byte by byte through unsigned char so negative char values never reach tolower,
    // e.g. "KZM30220" becomes "kzm30220".
    for (char& c : chip) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return simPortPath(position) + "/" + chip;
}

SimAttachment attachSimulatedDevice(SimHidBackend& backend, const SimConfig& config, Clock* clock,
                                    unsigned position) {
    // The path and device are built first so the caller and the backend hold the same shared
    // device, which the caller can then unplug or inspect.
    SimAttachment out{simDevicePath(config, position),
                      std::make_shared<SimBootLoader>(config, clock)};
    // A locked configuration makes every open fail with PermissionDenied, while enumeration still
    // lists the device.
    backend.attach(out.path, out.device,
                   {.openError = config.locked ? HidError::PermissionDenied : HidError::None,
                    .portPath = simPortPath(position)});
    return out;
}

std::vector<SimAttachment> attachSimulatedDevices(SimHidBackend& backend,
                                                  const std::vector<SimConfig>& configs,
                                                  Clock* clock) {
    std::vector<SimAttachment> attached;
    // The index is the position, so configs[i] ends up on port "sim/i".
    for (unsigned position = 0; position < configs.size(); ++position)
        attached.push_back(attachSimulatedDevice(backend, configs[position], clock, position));
    return attached;
}

}  // namespace kzisp
