// Interfaces with the wanted IDs that are attached but that this user may not open. On
// Linux that is a hidraw node without the udev rule that hands it to the logged-in user,
// the most common reason a device "cannot be found" there; the search itself cannot tell
// it from an unplugged device, so the front ends ask this after a search failed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "catalogue/device_defaults.h"
#include "hid/hid_backend.h"

namespace kzisp {

// The udev rule the package installs; it covers every product of this vendor.
inline constexpr const char* kUdevRuleName = "60-kzisp.rules";
inline constexpr uint16_t kUdevRuleVendor = kVendorId;

struct LockedInterface {
    std::string path;
    HidIds ids;
};

// The devices present with the wanted IDs whose open is refused for want of permission,
// in enumeration order; one that opens is not locked, whatever else kept the search from
// taking it. Blocks for one open attempt per matching device.
std::vector<LockedInterface> findLockedInterfaces(HidBackend& backend,
                                                  std::span<const HidIds> wanted);

// One or two sentences for the user: which device, that permission is missing, and what
// to do about it (the rule, or a line in it for IDs of another vendor).
std::string lockedInterfaceHint(const LockedInterface& locked);

}  // namespace kzisp
