// The narrow transport interface under the device table: list the HID devices present,
// open one by its path, move one feature report. One implementation per platform
// (backends/), plus the in-process simulator. Framing, padding and every protocol check
// live above this interface.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "hid/hid_device_info.h"

namespace kzisp {

enum class HidOpenError { None, NotFound, PermissionDenied, Busy, Other };

// One open device; closed when destroyed. Each method blocks the calling thread for one
// request and returns false when the system or the device refuses it.
class HidHandle {
  public:
    virtual ~HidHandle() = default;

    // report[0] is the report ID; report.size() is the whole report length.
    virtual bool setFeature(std::span<const uint8_t> report) = 0;
    // report[0] holds the report ID on entry; true when a report was read into it.
    virtual bool getFeature(std::span<uint8_t> report) = 0;
};

struct HidOpenResult {
    std::unique_ptr<HidHandle> handle;  // null on failure
    HidOpenError error = HidOpenError::None;
};

class HidBackend {
  public:
    virtual ~HidBackend() = default;

    // Every HID device present, in a stable order (Linux: by hidraw number); empty when
    // there is none or the list cannot be read. Opens nothing, so it also lists devices
    // this user may not open.
    virtual std::vector<HidDeviceInfo> enumerate() = 0;

    // Opens the device for reading and writing, as feature reports need.
    virtual HidOpenResult open(const std::string& path) = 0;
};

}  // namespace kzisp
