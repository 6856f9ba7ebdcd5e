// The narrow transport interface under the device search: list the HID devices present,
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

// Why a request to a device failed.
enum class HidError {
    None,
    NotFound,          // no device at the path: never there, or gone (unplugged, re-enumerated)
    PermissionDenied,  // this user may not open it
    Busy,              // another program holds it
    Refused,           // the device or its driver refused the request (a stall, an I/O error)
    Stopped,           // the program cut its own devices off (an interrupt abandoned the run)
    Other,
};

enum class HidRequest { Open, SetFeature, GetFeature };

// The outcome of one request: what failed, with the system's own error number and the
// device's path, so that the user is told more than "it failed".
struct HidStatus {
    HidError error = HidError::None;
    int systemError = 0;  // errno on Linux, GetLastError() on Windows; 0 when there is none
    HidRequest request = HidRequest::Open;
    std::string path;  // filled in by HidDevice; the handles leave it empty

    bool ok() const { return error == HidError::None; }
    // "set feature report on /dev/hidraw3 failed: No such device (errno 19)"; empty when ok.
    std::string message() const;
};

// A failed status of `error`, with the system's error number if any.
inline HidStatus hidFailure(HidError error, int systemError = 0) {
    return {error, systemError, HidRequest::Open, {}};
}

// One open device; closed when destroyed. Each method blocks the calling thread for one
// request.
class HidHandle {
  public:
    virtual ~HidHandle() = default;

    // report[0] is the report ID; report.size() is the whole report length.
    virtual HidStatus setFeature(std::span<const uint8_t> report) = 0;
    // report[0] holds the report ID on entry; ok when a report was read into it.
    virtual HidStatus getFeature(std::span<uint8_t> report) = 0;
};

struct HidOpenResult {
    std::unique_ptr<HidHandle> handle;  // null on failure
    HidError error = HidError::None;
    int systemError = 0;  // as in HidStatus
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
