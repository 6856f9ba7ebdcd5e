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
    // Classes whose enumeration lists the interface, in the order a search walks them.
    std::vector<HidInterfaceClass> classes{HidInterfaceClass::Hid};
    // False models an interface the system holds open for input: only the open without
    // access rights succeeds.
    bool readWriteAllowed = true;
    // False models missing permissions (no udev rule): every open fails.
    bool openable = true;
};

class SimHidBackend final : public HidBackend {
  public:
    // Adds an interface at `path` (enumerated after those attached before it).
    void attach(std::string path, std::shared_ptr<VirtualHidDevice> device,
                SimInterfaceOptions options = {});
    // Removes the interface from enumeration and from later opens. A handle already open
    // keeps working until closed; a device that models an unplug reports attached() false.
    void detach(const std::string& path);
    void detachAll();

    std::optional<std::vector<std::string>> enumerate(HidInterfaceClass cls) override;
    HidOpenResult open(const std::string& path, HidOpenMode mode) override;
    // The device's current IDs, also for an interface that cannot be opened.
    std::optional<HidAttributes> peekAttributes(const std::string& path) override;

    // How many opens succeeded (each feature report opens once).
    int openCount() const;
    // How many enumerations were asked for: every device search walks at least one.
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
