// A device hosted by the simulated HID backend. Its identity may change while it stays
// attached (application firmware dropping into its boot loader keeps the interface), so
// the backend asks for it on every enumeration.
#pragma once

#include <cstdint>
#include <span>

#include "hid/hid_device_info.h"

namespace kzisp {

class VirtualHidDevice {
  public:
    virtual ~VirtualHidDevice() = default;

    // What the device tells about itself: IDs, version, serial string, report descriptor.
    // Where it is attached (path, port) is the backend's to fill in.
    virtual HidDeviceInfo info() const = 0;

    // report[0] is the report ID, report.size() the report length L the host used.
    // False makes the host's call fail (the device stalled or was unplugged).
    virtual bool onSetFeature(std::span<const uint8_t> report) = 0;
    virtual bool onGetFeature(std::span<uint8_t> report) = 0;

    // An unplugged device disappears from enumeration and cannot be opened.
    virtual bool attached() const { return true; }
};

}  // namespace kzisp
