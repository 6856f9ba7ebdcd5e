#include "cli/device_session.h"

#include "hid/backends/linux_hidraw.h"
#include "sim/sim_attach.h"
#include "sim/sim_backend.h"
#include "sim/sim_config.h"

namespace kzisp::cli {

DeviceSession::DeviceSession() = default;
DeviceSession::~DeviceSession() = default;
DeviceSession::DeviceSession(DeviceSession&&) noexcept = default;
DeviceSession& DeviceSession::operator=(DeviceSession&&) noexcept = default;

bool DeviceSession::create(const std::string& simulateSpec, DeviceSession& session,
                           std::string& error) {
    error.clear();
    if (simulateSpec.empty()) {
        session.backend_ = std::make_unique<LinuxHidrawBackend>();
        session.simulated_.reset();
        return true;
    }
    SimConfig config;
    if (!ParseSimulationSpec(simulateSpec, config, error)) {
        error = "--simulate: " + error;
        return false;
    }
    auto backend = std::make_unique<SimHidBackend>();
    session.simulated_ = AttachSimulatedDevice(*backend, config).device;
    session.backend_ = std::move(backend);
    return true;
}

}  // namespace kzisp::cli
