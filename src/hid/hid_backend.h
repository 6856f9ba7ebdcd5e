// The narrow transport interface under the device table: enumerate interface paths of a
// device class, open a path, read its attributes and capabilities, move one feature
// report. One implementation per platform (backends/), plus the in-process simulator.
// Framing, padding and every protocol check live above this interface.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kzisp {

// The three interface classes a device search walks, in this order.
enum class HidInterfaceClass { Hid, Mouse, Keyboard };

enum class HidOpenMode {
    ReadWrite,  // first attempt
    NoAccess,   // second attempt: a handle good only for control requests (feature reports)
};

enum class HidOpenError { None, NotFound, PermissionDenied, Busy, Other };

struct HidAttributes {
    uint32_t size = sizeof(HidAttributes);
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t versionNumber = 0;  // bcdDevice; 0 when the device has no USB parent
};

// The fields of the platform's HID capabilities record this program uses or shows.
// Report byte lengths count the report ID byte, so 8-byte payloads give 9.
struct HidCaps {
    uint16_t usage = 0;
    uint16_t usagePage = 0;
    uint16_t inputReportByteLength = 0;
    uint16_t outputReportByteLength = 0;
    uint16_t featureReportByteLength = 0;
    uint16_t numberFeatureValueCaps = 0;
    uint16_t numberFeatureButtonCaps = 0;
};

// One open device interface; closed when destroyed. Every method blocks the calling
// thread for at most one request and returns false when the system or device refuses.
class HidHandle {
  public:
    virtual ~HidHandle() = default;

    virtual bool getAttributes(HidAttributes& out) = 0;

    // False when the interface has no report descriptor data ("no preparsed data").
    virtual bool getCaps(HidCaps& out) = 0;

    // The report ID of every feature value capability, in descriptor order.
    // False when they cannot be fetched.
    virtual bool getFeatureValueReportIds(std::vector<uint8_t>& out) = 0;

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

    // Paths of the present interfaces of the class, in enumeration order; std::nullopt
    // when the set of devices cannot be obtained at all.
    virtual std::optional<std::vector<std::string>> enumerate(HidInterfaceClass cls) = 0;

    virtual HidOpenResult open(const std::string& path, HidOpenMode mode) = 0;

    // The IDs of an interface read without opening it, where the system keeps them apart
    // from the device node (Linux: sysfs). This is how a front end tells "not attached"
    // from "attached, but this user may not open it". Nothing when the backend cannot tell.
    virtual std::optional<HidAttributes> peekAttributes(const std::string& /*path*/) {
        return std::nullopt;
    }
};

}  // namespace kzisp
