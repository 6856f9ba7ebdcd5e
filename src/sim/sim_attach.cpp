#include "sim/sim_attach.h"

#include <cctype>
#include <cstdio>

namespace kzisp {

std::string SimDevicePath(const SimConfig& config, unsigned position) {
    char ids[64];
    std::snprintf(ids, sizeof ids, "sim/hid#vid_%04x&pid_%04x#", config.userVid, config.userPid);
    std::string serial = config.serial;
    if (serial.empty()) {
        char made[32];
        std::snprintf(made, sizeof made, "1&5a1b0c2d&0&%04x", position & 0xFFFFu);
        serial = made;
    }
    std::string chip = config.chipName;
    for (char& c : chip) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ids + serial + "#" + chip;
}

SimAttachment AttachSimulatedDevice(SimHidBackend& backend, const SimConfig& config, Clock* clock,
                                    unsigned position) {
    SimAttachment out{SimDevicePath(config, position),
                      std::make_shared<SimBootLoader>(config, clock)};
    backend.attach(out.path, out.device, {.openable = !config.locked});
    return out;
}

}  // namespace kzisp
