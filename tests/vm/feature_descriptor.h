// The report descriptor a simulated boot loader presents to the kernel: one vendor-defined
// application collection with a single feature report of the chip's payload size and no
// report IDs, so the device search sees a feature report length of size + 1 and the one
// feature value capability with report ID 0.
#pragma once

#include <cstdint>
#include <vector>

namespace kzisp::vm {

// `payloadBytes` is 8 or 64 for the chips we know; anything from 1 to 255 is described.
std::vector<uint8_t> FeatureReportDescriptor(uint8_t payloadBytes);

}  // namespace kzisp::vm
