// Our own reader of HID report descriptors (the short/long item grammar of HID 1.11).
// From the raw descriptor bytes it computes what a device search needs: the top
// collection's usage, the longest report of each type and the report IDs of the feature
// values.
//
// The bytes come from a device, so nothing is trusted: every item is bounds-checked and
// absurd sizes are refused with a reason instead of being multiplied into nonsense.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kzisp {

enum class HidReportType { Input = 0, Output = 1, Feature = 2 };

struct ReportDescriptorSummary {
    // Usage page and usage of the first top-level collection.
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    // The longest report of each type in bytes, indexed by HidReportType, with one byte for
    // the report ID even when the device uses none (the buffer hidraw's feature ioctls
    // take); 0 when there is no report of that type.
    std::array<uint16_t, 3> reportLength{};
    // The report ID of every feature value capability, in descriptor order (0 when the
    // descriptor declares no report IDs).
    std::vector<uint8_t> featureValueReportIds;
    // Capability counts of every report type, indexed by HidReportType.
    std::array<uint16_t, 3> valueCaps{};
    std::array<uint16_t, 3> buttonCaps{};
    bool usesReportIds = false;
    std::size_t topLevelCollections = 0;

    uint16_t featureReportLength() const {
        return reportLength[static_cast<std::size_t>(HidReportType::Feature)];
    }
};

struct ReportDescriptorResult {
    std::optional<ReportDescriptorSummary> summary;  // empty when the descriptor is refused
    std::string error;                               // why it was refused

    bool ok() const { return summary.has_value(); }
};

ReportDescriptorResult parseReportDescriptor(std::span<const uint8_t> descriptor);

}  // namespace kzisp
