// USB device arrivals and removals from a libudev monitor.
//
// The monitor listens on udev's netlink group (events after udev has set the device up)
// for subsystem "usb", devtype "usb_device", and reports "add" as DeviceChange::Arrived and
// "remove" as DeviceChange::Left, with the device's sys path. Every other action is ignored. Those
// events are only sent while the udev daemon runs, so without it (no control socket, as in most
// containers) the monitor does not start rather than wait for events that never come.
//
// Threads: start() and stop() belong to one owning thread. The callback runs on the
// monitor's own thread, one event after another; it must not call start() or stop().
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "services/desktop_services.h"

namespace kzisp {

// The device change an udev action stands for, or none.
std::optional<DeviceChange> deviceChangeForAction(std::string_view action);

class UdevDeviceMonitor : public DevicePresence {
  public:
    // `udevControl` is the daemon's control socket whose presence says udev runs; tests
    // hand a path of their own.
    explicit UdevDeviceMonitor(std::filesystem::path udevControl = "/run/udev/control");
    ~UdevDeviceMonitor() override;
    UdevDeviceMonitor(const UdevDeviceMonitor&) = delete;
    UdevDeviceMonitor& operator=(const UdevDeviceMonitor&) = delete;

    // False when the udev daemon, libudev or its netlink socket is not available. A running monitor
    // is stopped first, so the new callback replaces the old one.
    bool start(Callback callback) override;
    // Wakes the monitor thread and joins it; also releases the callback. Safe to repeat.
    void stop() override;

    bool running() const { return thread_.joinable(); }

  private:
    struct Handles;
    static void run(Handles* handles, int stopFd, Callback callback);

    std::filesystem::path udevControl_;
    std::unique_ptr<Handles> handles_;
    int stopFd_ = -1;
    std::thread thread_;
};

}  // namespace kzisp
