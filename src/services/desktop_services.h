// The desktop services the controller, the station and start-up call, as interfaces: the
// power source, the status broadcast other programs listen to, and device presence. The
// implementations live in src/desktop (udev, D-Bus, sysfs) and src/presence (HID polling);
// a library that only calls them links none of their system libraries.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kzisp {

// What the machine runs on, as the platform reports it.
enum class PowerSource { Mains, Battery, Unknown };

class PowerStatus {
  public:
    virtual ~PowerStatus() = default;
    virtual PowerSource powerSource() = 0;
};

// The registered broadcast message ("NotifyBroadcastMsg"): code and detail posted to
// every listener on the desktop. Never blocks for long; a missing bus is silently skipped.
// Listeners outside this program read the two numbers, so they stay numbers here.
class StatusBroadcaster {
  public:
    virtual ~StatusBroadcaster() = default;
    virtual void broadcast(uint32_t code, uint32_t detail) = 0;
};

// The code listeners hear (detail 0) when the updater window closes.
inline constexpr uint32_t kWindowClosedCode = 1;

enum class DeviceChange { Arrived, Left };

// A device came or went. `path` names it: the HID device path for the HID polling, the
// USB device's sys path for udev. The window's controller only needs the change, the
// station the path.
struct DeviceEvent {
    DeviceChange change;
    std::string path;
    bool operator==(const DeviceEvent&) const = default;
};

// Reports devices arriving and leaving. Where the callback runs is the implementation's to
// say (the udev monitor's own thread; the caller of HidPollingPresence::look); front ends
// marshal it onto their UI thread before the controller sees it.
class DevicePresence {
  public:
    using Callback = std::function<void(const DeviceEvent& event)>;
    virtual ~DevicePresence() = default;
    // False when it cannot start (no udev daemon); the program then runs without it or
    // falls back to another source.
    virtual bool start(Callback callback) = 0;
    // No callback runs after it returns.
    virtual void stop() = 0;
};

}  // namespace kzisp
