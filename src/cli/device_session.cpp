#include "cli/device_session.h"

#include "files/atomic_file.h"
#include "hid/backends/system_hid_backend.h"
#include "sim/sim_attach.h"
#include "sim/sim_backend.h"
#include "sim/sim_config.h"
#include "sim/sim_presence.h"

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
    session.simulated_.clear();
    session.presence_.reset();
    session.virtualTime_ = false;
    if (simulateSpec.empty()) {
        session.backend_ = makeSystemHidBackend();
    } else {
        std::vector<SimConfig> configs;
        if (!parseSimulationSpecs(simulateSpec, configs, error)) {
            error = "--simulate: " + error;
            return false;
        }
        auto backend = std::make_unique<SimHidBackend>();
        const std::vector<SimAttachment> attached = attachSimulatedDevices(*backend, configs);
        std::vector<std::shared_ptr<SimBootLoader>> devices;
        std::vector<std::vector<SimPresence>> presence;
        for (std::size_t i = 0; i < attached.size(); ++i) {
            session.simulated_.push_back({attached[i].device, configs[i].dumpPath});
            devices.push_back(attached[i].device);
            presence.push_back(configs[i].presence);
        }
        session.presence_ =
            std::make_unique<SimPresenceSchedule>(std::move(devices), std::move(presence));
        session.virtualTime_ = configs.front().virtualTime;
        session.backend_ = std::move(backend);
    }
    session.tracing_.reset();
    if (observer) {
        session.tracing_ =
            std::make_unique<TracingHidBackend>(*session.backend_, std::move(observer));
    }
    return true;
}

void DeviceSession::applyPresence(uint64_t ms) {
    if (presence_) presence_->applyAt(ms);
}

std::optional<uint64_t> DeviceSession::nextPresenceChange(uint64_t ms) const {
    return presence_ ? presence_->nextChangeAfter(ms) : std::nullopt;
}

bool DeviceSession::writeDump(std::string& error) {
    bool allWritten = true;
    for (Simulated& simulated : simulated_) {
        if (simulated.dumpPath.empty()) continue;
        const std::string path = std::move(simulated.dumpPath);
        simulated.dumpPath.clear();
        if (!writeFileAtomically(path, simulated.device->flash(), error)) allWritten = false;
    }
    return allWritten;
}

}  // namespace kzisp::cli
