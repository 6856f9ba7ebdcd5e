/*
 * Builds the HID backend for one command: the system backend when no simulation is asked for,
 * otherwise a simulated backend with one simulated boot loader per spec, each on its own port,
 * together with their presence schedule, warnings and dump paths. An optional tracing wrapper sits
 * in front of whichever backend was chosen, and backend() hands out the wrapper when there is one.
 * The destructor writes any dumps still pending, so a dump happens even when the caller never
 * calls writeDump.
 */
#include "cli/device_session.h"

#include <cstdio>

#include "files/atomic_file.h"
#include "hid/backends/system_hid_backend.h"
#include "sim/sim_attach.h"
#include "sim/sim_backend.h"
#include "sim/sim_boot_loader.h"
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
    // Resets every field create sets, so a session reused for a second create keeps nothing of the
    // first.
    error.clear();
    session.simulated_.clear();
    session.presence_.reset();
    session.virtualTime_ = false;
    session.warnings_.clear();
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
            for (const std::string& warning : simConfigWarnings(configs[i]))
                session.warnings_.push_back(simPortPath(static_cast<unsigned>(i)) + ": " + warning);
            session.simulated_.push_back({attached[i].device, configs[i].dumpPath});
            devices.push_back(attached[i].device);
            presence.push_back(configs[i].presence);
        }
        session.presence_ =
            std::make_unique<SimPresenceSchedule>(std::move(devices), std::move(presence));
        // Only the first spec decides virtual time for the whole session.
        session.virtualTime_ = configs.front().virtualTime;
        session.backend_ = std::move(backend);
    }
    // The tracing wrapper holds a reference to backend_, so it is rebuilt after backend_ is set.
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

std::vector<std::string> DeviceSession::faultNotes() const {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < simulated_.size(); ++i) {
        const std::string device = simPortPath(static_cast<unsigned>(i)) + ": fault=";
        for (const MisplacedFault& missed : simulated_[i].device->misplacedFaults()) {
            char code[8];
            std::snprintf(code, sizeof code, "%02X", missed.rule.command);
            // An empty landedOn means the fault fired on a reply that carries no command code.
            std::string landed = "a reply that names no command";
            if (missed.landedOn) {
                char other[8];
                std::snprintf(other, sizeof other, "%02X", *missed.landedOn);
                landed = std::string("the reply to command ") + other;
            }
            lines.push_back(device + formatFaultRule(missed.rule) + " fired on " + landed +
                            ": command " + code + " gets no reply that it suits");
        }
        for (const FaultRule& rule : simulated_[i].device->pendingFaults())
            lines.push_back(device + formatFaultRule(rule) + " never fired");
    }
    return lines;
}

bool DeviceSession::writeDump(std::string& error) {
    bool allWritten = true;
    for (Simulated& simulated : simulated_) {
        if (simulated.dumpPath.empty()) continue;
        // The path is taken out before writing, so a later writeDump or the destructor's call
        // skips this device whether or not the write succeeded.
        const std::string path = std::move(simulated.dumpPath);
        simulated.dumpPath.clear();
        if (!writeFileAtomically(path, simulated.device->flash(), error)) allWritten = false;
    }
    return allWritten;
}

}  // namespace kzisp::cli
