// Our own reader of HID report descriptors (the short/long item grammar of HID 1.11).
// From the raw descriptor bytes it computes what a device search needs, in the form the
// platform's capabilities record gives it on other systems: the top collection's usage,
// the longest report of each type and the feature value capabilities.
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

#include "hid/hid_backend.h"

namespace kzisp {

enum class HidReportType { Input = 0, Output = 1, Feature = 2 };

struct ReportDescriptorSummary {
    // Usage page/usage of the first top-level collection, report byte lengths (the longest
    // report of each type, with one byte for the report ID even when the device uses none;
    // 0 when there is no report of that type) and the feature capability counts.
    HidCaps caps{};
    // The report ID of every feature value capability, in descriptor order (0 when the
    // descriptor declares no report IDs).
    std::vector<uint8_t> featureValueReportIds;
    // Capability counts of every report type, indexed by HidReportType.
    std::array<uint16_t, 3> valueCaps{};
    std::array<uint16_t, 3> buttonCaps{};
    bool usesReportIds = false;
    std::size_t topLevelCollections = 0;
};

struct ReportDescriptorResult {
    std::optional<ReportDescriptorSummary> summary;  // empty when the descriptor is refused
    std::string error;                               // why it was refused

    bool ok() const { return summary.has_value(); }
};

ReportDescriptorResult ParseReportDescriptor(std::span<const uint8_t> descriptor);

}  // namespace kzisp
