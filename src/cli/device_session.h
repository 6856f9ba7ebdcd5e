// The HID backend one command talks to: the kernel's hidraw devices, or the simulated
// boot loader that --simulate puts in their place; optionally traced report by report.
#pragma once

#include <memory>
#include <string>

#include "hid/hid_backend.h"
#include "hid/tracing_backend.h"

namespace kzisp {
class SimBootLoader;
}

namespace kzisp::cli {

class DeviceSession {
  public:
    // An empty spec selects the real hidraw backend; otherwise CHIP[:options] of the
    // simulator. A non-empty observer sees every feature report payload. False with a
    // readable reason when the --simulate text is not understood.
    static bool create(const std::string& simulateSpec, DeviceSession& session, std::string& error,
                       TracingHidBackend::Observer observer = {});

    DeviceSession();
    // Writes the simulated chip's memory when its spec asked for a dump.
    ~DeviceSession();
    DeviceSession(DeviceSession&&) noexcept;
    DeviceSession& operator=(DeviceSession&&) noexcept;

    HidBackend& backend() { return tracing_ ? *tracing_ : *backend_; }
    bool simulated() const { return simulated_ != nullptr; }
    SimBootLoader* simulatedDevice() { return simulated_.get(); }
    // The simulated device asked for virtual time ("fast"): waits are counted, not spent.
    bool virtualTime() const { return virtualTime_; }

    // Writes the simulated chip's memory to the dump path of its spec, if any.
    bool writeDump(std::string& error);

  private:
    std::unique_ptr<HidBackend> backend_;
    std::unique_ptr<TracingHidBackend> tracing_;
    std::shared_ptr<SimBootLoader> simulated_;
    std::string dumpPath_;
    bool virtualTime_ = false;
};

}  // namespace kzisp::cli
