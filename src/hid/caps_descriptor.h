// A report descriptor built from the capabilities a system reports instead of the raw
// bytes (Windows gives HidP_GetCaps and the value caps, never the descriptor itself), so
// that the device search reads every platform's devices through parseReportDescriptor.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kzisp {

struct HidReportCaps {
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    // Whole report lengths in bytes, report ID byte included; 0 for none of that type.
    uint16_t inputReportLength = 0;
    uint16_t outputReportLength = 0;
    uint16_t featureReportLength = 0;
    // The report ID of each feature value capability, in the system's order.
    std::vector<uint8_t> featureValueReportIds;
};

// A descriptor whose summary has the same usage, report lengths and feature report IDs.
// Lengths beyond what one report can declare give an empty descriptor (no usable caps).
std::vector<uint8_t> descriptorFromCaps(const HidReportCaps& caps);

}  // namespace kzisp
