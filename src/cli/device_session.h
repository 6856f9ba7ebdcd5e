// The HID backend one command talks to: the kernel's hidraw devices, or the simulated
// boot loader that --simulate puts in their place.
#pragma once

#include <memory>
#include <string>

#include "hid/hid_backend.h"

namespace kzisp {
class SimBootLoader;
}

namespace kzisp::cli {

class DeviceSession {
  public:
    // An empty spec selects the real hidraw backend; otherwise CHIP[:options] of the
    // simulator. False with a readable reason when the spec is not understood.
    static bool create(const std::string& simulateSpec, DeviceSession& session, std::string& error);

    DeviceSession();
    ~DeviceSession();
    DeviceSession(DeviceSession&&) noexcept;
    DeviceSession& operator=(DeviceSession&&) noexcept;

    HidBackend& backend() { return *backend_; }
    bool simulated() const { return simulated_ != nullptr; }
    SimBootLoader* simulatedDevice() { return simulated_.get(); }

  private:
    std::unique_ptr<HidBackend> backend_;
    std::shared_ptr<SimBootLoader> simulated_;
};

}  // namespace kzisp::cli
