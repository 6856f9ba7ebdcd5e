// A device hosted by the simulated HID backend. Its identity may change while it stays
// attached (application firmware dropping into its boot loader keeps the interface), so
// the backend asks for attributes and capabilities on every open.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "hid/hid_backend.h"

namespace kzisp {

class VirtualHidDevice {
  public:
    virtual ~VirtualHidDevice() = default;

    virtual HidAttributes attributes() const = 0;
    virtual HidCaps caps() const = 0;
    // Report IDs of the feature value caps; empty for a device without report IDs.
    virtual std::vector<uint8_t> featureValueReportIds() const { return {}; }

    // report[0] is the report ID, report.size() the report length L the host used.
    // False makes the host's call fail (the device stalled or was unplugged).
    virtual bool onSetFeature(std::span<const uint8_t> report) = 0;
    virtual bool onGetFeature(std::span<uint8_t> report) = 0;

    // An unplugged device disappears from enumeration and cannot be opened.
    virtual bool attached() const { return true; }
};

}  // namespace kzisp
