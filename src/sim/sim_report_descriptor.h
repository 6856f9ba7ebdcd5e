// The report descriptor a simulated device hands the host: one vendor-defined application
// collection (usage page FF00, usage 1) whose feature reports carry `payloadBytes` bytes
// each. A boot loader has a single feature report without a report ID, which the device
// search sees as a feature report length of payloadBytes + 1 and report ID 0.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kzisp {

// One feature report per entry of `reportIds`, in that order (0: a report without an ID,
// wherever it stands); an empty list is one report without an ID.
std::vector<uint8_t> vendorFeatureDescriptor(uint16_t payloadBytes,
                                             std::span<const uint8_t> reportIds = {});

}  // namespace kzisp
