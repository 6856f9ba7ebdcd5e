// The simulated HID backend: hosts virtual devices in-process so that the device search,
// the feature-report layer and whole updates run without hardware.
//
// Thread-safe: devices may be attached and detached from one thread (a test playing the
// user who plugs and unplugs) while a worker exchanges reports on another.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hid/hid_backend.h"
#include "sim/virtual_hid_device.h"

namespace kzisp {

struct SimInterfaceOptions {
    // What every open of the device fails with (PermissionDenied: no udev rule; Busy);
    // None: it opens.
    HidError openError = HidError::None;
    // Where the device is plugged in; empty: the path itself.
    std::string portPath{};
};

class SimHidBackend final : public HidBackend {
  public:
    // Adds a device at `path` (enumerated after those attached before it).
    void attach(std::string path, std::shared_ptr<VirtualHidDevice> device,
                SimInterfaceOptions options = {});
    // Removes the device from enumeration and from later opens. A handle already open
    // keeps working until closed; a device that models an unplug reports attached() false.
    void detach(const std::string& path);
    void detachAll();

    std::vector<HidDeviceInfo> enumerate() override;
    HidOpenResult open(const std::string& path) override;

    // How many opens succeeded (a search opens each matching device once, a run its
    // device once, and again after the device left).
    int openCount() const;
    // How many enumerations were asked for: every device search makes one.
    int enumerateCount() const;

  private:
    struct Interface {
        std::string path;
        std::shared_ptr<VirtualHidDevice> device;
        SimInterfaceOptions options;
    };

    mutable std::mutex mutex_;
    std::vector<Interface> interfaces_;
    int openCount_ = 0;
    int enumerateCount_ = 0;
};

}  // namespace kzisp
