#include "feature_descriptor.h"

namespace kzisp::vm {

std::vector<uint8_t> FeatureReportDescriptor(uint8_t payloadBytes) {
    return {
        0x06, 0x00,         0xFF,  // Usage Page (Vendor FF00)
        0x09, 0x01,                // Usage (1)
        0xA1, 0x01,                // Collection (Application)
        0x09, 0x02,                //   Usage (2)
        0x15, 0x00,                //   Logical Minimum (0)
        0x26, 0xFF,         0x00,  //   Logical Maximum (255)
        0x75, 0x08,                //   Report Size (8)
        0x95, payloadBytes,        //   Report Count
        0xB1, 0x02,                //   Feature (Data, Variable, Absolute)
        0xC0,                      // End Collection
    };
}

}  // namespace kzisp::vm
