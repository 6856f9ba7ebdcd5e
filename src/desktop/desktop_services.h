// The desktop services the controller and start-up call: the mains-power status, the
// status broadcast other programs listen to, and device arrival/removal. Each has one
// Linux implementation in this folder and test doubles where tests need them.
#pragma once

#include <cstdint>
#include <functional>

namespace kzisp {

// AC line status as the platform reports it: 1 online, 0 offline, 255 unknown.
class PowerStatus {
  public:
    virtual ~PowerStatus() = default;
    virtual int acLineStatus() = 0;
};

// The registered broadcast message ("NotifyBroadcastMsg"): code and detail posted to
// every listener on the desktop. Never blocks for long; a missing bus is silently skipped.
class StatusBroadcaster {
  public:
    virtual ~StatusBroadcaster() = default;
    virtual void broadcast(uint32_t code, uint32_t detail) = 0;
};

// The two device-change events the controller acts on: a USB device arrived, one left.
inline constexpr uint32_t kDeviceArrival = 0x8000;
inline constexpr uint32_t kDeviceRemoval = 0x8004;

// Reports USB device arrivals and removals. The callback runs on the monitor's own
// thread; front ends marshal it onto their UI thread before the controller sees it.
class DeviceChangeMonitor {
  public:
    using Callback = std::function<void(uint32_t event)>;
    virtual ~DeviceChangeMonitor() = default;
    // False when monitoring cannot start (no udev); the program then runs without it.
    virtual bool start(Callback callback) = 0;
    // Stops and joins; no callback runs after it returns.
    virtual void stop() = 0;
};

}  // namespace kzisp
