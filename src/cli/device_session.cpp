#include "cli/device_session.h"

#include "sim/sim_backend.h"

namespace kzisp::cli {

DeviceSession::DeviceSession() = default;
DeviceSession::~DeviceSession() = default;
DeviceSession::DeviceSession(DeviceSession&&) noexcept = default;
DeviceSession& DeviceSession::operator=(DeviceSession&&) noexcept = default;

bool DeviceSession::create(const std::string& simulateSpec, DeviceSession& session,
                           std::string& error) {
    (void)simulateSpec;
    session.backend_ = std::make_unique<SimHidBackend>();
    error.clear();
    return true;
}

}  // namespace kzisp::cli
