// The Windows HID backend: devices are the interfaces of the HID class that SetupAPI
// lists, described by the HID API (attributes, serial string, the capabilities of the
// preparsed data turned into a descriptor by descriptorFromCaps). open() opens the
// interface for reading and writing; the feature reports go through HidD_SetFeature and
// HidD_GetFeature. Paths are the interfaces' device paths, in UTF-8.
#pragma once

#include <string>
#include <vector>

#include "hid/hid_backend.h"

namespace kzisp {

class WindowsHidBackend final : public HidBackend {
  public:
    std::vector<HidDeviceInfo> enumerate() override;
    HidOpenResult open(const std::string& path) override;
};

}  // namespace kzisp
