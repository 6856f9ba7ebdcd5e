#include "sim/sim_report_descriptor.h"

#include <iterator>

namespace kzisp {

namespace {

constexpr uint8_t kNoReportId = 0;
constexpr uint8_t kByteFields[] = {
    0x09, 0x02,        // Usage (2)
    0x15, 0x00,        // Logical Minimum (0)
    0x26, 0xFF, 0x00,  // Logical Maximum (255)
    0x75, 0x08,        // Report Size (8)
};

void featureReport(std::vector<uint8_t>& out, uint16_t payloadBytes) {
    out.insert(out.end(), std::begin(kByteFields), std::end(kByteFields));
    if (payloadBytes <= 0xFF) {
        out.insert(out.end(), {0x95, static_cast<uint8_t>(payloadBytes)});  // Report Count
    } else {
        out.insert(out.end(), {0x96, static_cast<uint8_t>(payloadBytes & 0xFF),
                               static_cast<uint8_t>(payloadBytes >> 8)});
    }
    out.insert(out.end(), {0xB1, 0x02});  // Feature (Data, Variable, Absolute)
}

}  // namespace

std::vector<uint8_t> vendorFeatureDescriptor(uint16_t payloadBytes,
                                             std::span<const uint8_t> reportIds) {
    std::vector<uint8_t> out = {
        0x06, 0x00, 0xFF,  // Usage Page (Vendor FF00)
        0x09, 0x01,        // Usage (1)
        0xA1, 0x01,        // Collection (Application)
    };
    const uint8_t withoutIds[] = {kNoReportId};
    for (const uint8_t id : reportIds.empty() ? std::span<const uint8_t>(withoutIds) : reportIds) {
        if (id == kNoReportId) {
            featureReport(out, payloadBytes);
            continue;
        }
        // Push and Pop keep the ID to this report, so a report without one may follow.
        out.insert(out.end(), {0xA4, 0x85, id});  // Push, Report ID
        featureReport(out, payloadBytes);
        out.push_back(0xB4);  // Pop
    }
    out.push_back(0xC0);  // End Collection
    return out;
}

}  // namespace kzisp
