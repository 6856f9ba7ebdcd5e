// The HID backend one command talks to: the kernel's hidraw devices, or the simulated
// boot loader that --simulate puts in their place; optionally traced report by report.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hid/hid_backend.h"
#include "hid/tracing_backend.h"

namespace kzisp {
class SimBootLoader;
class SimPresenceSchedule;
}  // namespace kzisp

namespace kzisp::cli {

class DeviceSession {
  public:
    // An empty spec selects the real hidraw backend; otherwise CHIP[:options] of the
    // simulator, or several of them separated by ';', each on a port of its own. A non-empty
    // observer sees every feature report payload. False with a readable reason when the --simulate
    // text is not understood.
    static bool create(const std::string& simulateSpec, DeviceSession& session, std::string& error,
                       TracingHidBackend::Observer observer = {});

    DeviceSession();
    // Writes each simulated chip's memory when its spec asked for a dump.
    ~DeviceSession();
    DeviceSession(DeviceSession&&) noexcept;
    DeviceSession& operator=(DeviceSession&&) noexcept;

    HidBackend& backend() { return tracing_ ? *tracing_ : *backend_; }
    bool simulated() const { return !simulated_.empty(); }
    // The first simulated device; null without --simulate.
    SimBootLoader* simulatedDevice() {
        return simulated_.empty() ? nullptr : simulated_.front().device.get();
    }
    // The first simulated device asked for virtual time ("fast"): waits are counted, not spent.
    bool virtualTime() const { return virtualTime_; }

    // Simulated devices with arrive= and leave= times: plugs them in and out as they stand
    // `ms` after the start. Real devices come and go by themselves: nothing to do.
    void applyPresence(uint64_t ms);
    // The next moment a simulated device arrives or leaves; none for real devices.
    std::optional<uint64_t> nextPresenceChange(uint64_t ms) const;

    // What the --simulate text asks for that can never happen (a fault at a command the
    // chip never receives), one line each naming the device; empty for real devices.
    const std::vector<std::string>& warnings() const { return warnings_; }
    // The faults of the simulated devices that missed their aim, one line each naming the
    // device: those the run never reached, and those that fired on another command's reply.
    std::vector<std::string> faultNotes() const;

    // Writes each simulated chip's memory to the dump path of its spec, if any; false
    // when one of them could not be written.
    bool writeDump(std::string& error);

  private:
    struct Simulated {
        std::shared_ptr<SimBootLoader> device;
        std::string dumpPath;  // emptied once written
    };

    std::unique_ptr<HidBackend> backend_;
    std::unique_ptr<TracingHidBackend> tracing_;
    std::vector<Simulated> simulated_;
    std::unique_ptr<SimPresenceSchedule> presence_;
    bool virtualTime_ = false;
    std::vector<std::string> warnings_;
};

}  // namespace kzisp::cli
