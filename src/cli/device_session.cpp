#include "cli/device_session.h"

#include "files/atomic_file.h"
#include "hid/backends/linux_hidraw.h"
#include "sim/sim_attach.h"
#include "sim/sim_backend.h"
#include "sim/sim_config.h"

namespace kzisp::cli {

DeviceSession::DeviceSession() = default;
DeviceSession::DeviceSession(DeviceSession&&) noexcept = default;
DeviceSession& DeviceSession::operator=(DeviceSession&&) noexcept = default;

DeviceSession::~DeviceSession() {
    std::string ignored;
    writeDump(ignored);
}

bool DeviceSession::create(const std::string& simulateSpec, DeviceSession& session,
                           std::string& error, TracingHidBackend::Observer observer) {
    error.clear();
    session.simulated_.reset();
    session.dumpPath_.clear();
    session.virtualTime_ = false;
    if (simulateSpec.empty()) {
        session.backend_ = std::make_unique<LinuxHidrawBackend>();
    } else {
        SimConfig config;
        if (!parseSimulationSpec(simulateSpec, config, error)) {
            error = "--simulate: " + error;
            return false;
        }
        auto backend = std::make_unique<SimHidBackend>();
        session.simulated_ = attachSimulatedDevice(*backend, config).device;
        session.dumpPath_ = config.dumpPath;
        session.virtualTime_ = config.virtualTime;
        session.backend_ = std::move(backend);
    }
    session.tracing_.reset();
    if (observer) {
        session.tracing_ =
            std::make_unique<TracingHidBackend>(*session.backend_, std::move(observer));
    }
    return true;
}

bool DeviceSession::writeDump(std::string& error) {
    if (!simulated_ || dumpPath_.empty()) return true;
    const std::vector<uint8_t> memory = simulated_->flash();
    const std::string path = std::move(dumpPath_);
    dumpPath_.clear();
    return writeFileAtomically(path, memory, error);
}

}  // namespace kzisp::cli
