/*
 * Writes a HID report descriptor that declares the given usage and report lengths. It opens an
 * Application collection, adds one input report, one output report and one feature report for each
 * distinct feature report ID, then closes the collection. Each report is a run of 8-bit fields,
 * one per byte after the ID byte. Every item is a short item with two data bytes, as item() writes
 * it.
 */
#include "hid/caps_descriptor.h"

#include <algorithm>

namespace kzisp {

namespace {

// Short items with two-byte data: tag|type|size code 2.
void item(std::vector<uint8_t>& out, uint8_t prefix, uint16_t value) {
    // Size code 2 means two data bytes, written low byte first: kReportCount with 8 gives 0x96
    // 0x08 0x00.
    out.push_back(static_cast<uint8_t>(prefix | 0x02));
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

constexpr uint8_t kUsagePage = 0x04;
constexpr uint8_t kUsage = 0x08;
constexpr uint8_t kReportSize = 0x74;
constexpr uint8_t kReportCount = 0x94;
constexpr uint8_t kReportId = 0x84;
constexpr uint8_t kInput = 0x80;
constexpr uint8_t kOutput = 0x90;
constexpr uint8_t kFeature = 0xB0;
constexpr uint16_t kDataVariable = 0x02;

// One report of `length` bytes (ID byte included) made of 8-bit data fields.
void report(std::vector<uint8_t>& out, uint8_t mainItem, uint8_t reportId, uint16_t length) {
    // Lengths 0 and 1 leave no byte after the ID byte, so that report type is left out.
    if (length < 2) return;
    // ID 0 writes no Report ID item, but the length still counts the ID byte.
    if (reportId != 0) item(out, kReportId, reportId);
    item(out, kUsage, 0x01);
    item(out, kReportSize, 8);
    // Length 9 gives 8 fields of 8 bits.
    item(out, kReportCount, static_cast<uint16_t>(length - 1));
    item(out, mainItem, kDataVariable);
}

}  // namespace

std::vector<uint8_t> descriptorFromCaps(const HidReportCaps& caps) {
    constexpr uint16_t kMaxLength = 0x8000;
    if (std::max({caps.inputReportLength, caps.outputReportLength, caps.featureReportLength}) >
        kMaxLength)
        return {};
    std::vector<uint8_t> out;
    item(out, kUsagePage, caps.usagePage);
    item(out, kUsage, caps.usage);
    out.insert(out.end(), {0xA1, 0x01});  // Collection (Application)
    // Input and output take the first feature ID only when some feature ID is nonzero; that first
    // ID may itself be 0, as with IDs {0, 5}.
    const bool ids = std::any_of(caps.featureValueReportIds.begin(),
                                 caps.featureValueReportIds.end(), [](uint8_t id) { return id; });
    const uint8_t firstId = ids ? caps.featureValueReportIds.front() : 0;
    report(out, kInput, firstId, caps.inputReportLength);
    report(out, kOutput, firstId, caps.outputReportLength);
    if (caps.featureValueReportIds.empty()) {
        report(out, kFeature, 0, caps.featureReportLength);
    } else {
        // Fields of one ID make one report together: each ID once, at the whole length.
        std::vector<uint8_t> seen;
        for (uint8_t id : caps.featureValueReportIds) {
            // IDs {3, 3, 4} give two feature reports, ID 3 and ID 4, both at featureReportLength.
            if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
            seen.push_back(id);
            report(out, kFeature, id, caps.featureReportLength);
        }
    }
    out.push_back(0xC0);  // End Collection
    return out;
}

}  // namespace kzisp
