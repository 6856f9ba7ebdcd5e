// The /dev/uhid event records the bridge reads and writes, as byte buffers.
//
// The kernel's records are packed structures in the host's byte order; every machine this
// test runs on is little-endian, so the fields go through the little-endian helpers at the
// offsets the kernel header gives (checked against it at compile time in uhid_wire.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kzisp::vm {

using UhidEvent = std::vector<uint8_t>;

// Event types of <linux/uhid.h> the bridge deals with.
enum class UhidType : uint32_t {
    Destroy = 1,
    Start = 2,
    Stop = 3,
    Open = 4,
    Close = 5,
    Output = 6,
    GetReport = 9,
    GetReportReply = 10,
    Create2 = 11,
    SetReport = 13,
    SetReportReply = 14,
};

// Size of one whole event record; reads and writes of /dev/uhid move exactly this many.
std::size_t uhidEventSize();
// Largest report body an event carries.
constexpr std::size_t kUhidDataMax = 4096;
constexpr uint8_t kUhidFeatureReport = 0;  // UHID_FEATURE_REPORT
constexpr uint16_t kBusUsb = 0x03;

struct UhidIdentity {
    std::string name;
    std::string phys;  // where the device is "plugged in": its stable identifier
    std::string uniq;  // serial text
    uint16_t bus = kBusUsb;
    uint16_t vendor = 0;
    uint16_t product = 0;
    uint16_t version = 0;
};

UhidEvent makeCreate2(const UhidIdentity& identity, std::span<const uint8_t> descriptor);
UhidEvent makeDestroy();
UhidEvent makeGetReportReply(uint32_t id, uint16_t error, std::span<const uint8_t> report);
UhidEvent makeSetReportReply(uint32_t id, uint16_t error);

// One event record with the fields the bridge (or, for the replies, a test) looks at.
// `data` is empty unless the event carries a report; its length is checked against the
// record.
struct UhidIncoming {
    UhidType type{};
    uint32_t id = 0;
    uint8_t reportNumber = 0;  // requests
    uint8_t reportType = 0;    // requests
    uint16_t error = 0;        // replies
    std::vector<uint8_t> data;
};

// Nothing when the record is shorter than its type needs or claims more data than it holds.
std::optional<UhidIncoming> parseUhidEvent(std::span<const uint8_t> event);

// For tests and the bridge's log: the fields of a CREATE2 record.
struct UhidCreated {
    UhidIdentity identity;
    std::vector<uint8_t> descriptor;
};
std::optional<UhidCreated> parseCreate2(std::span<const uint8_t> event);

// Builds a request record as the kernel would (tests drive the bridge with these).
UhidEvent makeKernelEvent(UhidType type, uint32_t id = 0, uint8_t reportNumber = 0,
                          std::span<const uint8_t> data = {});

}  // namespace kzisp::vm
