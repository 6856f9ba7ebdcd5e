/*
 * Tries to open each enumerated device whose IDs are wanted and keeps those refused for want of
 * permission. It then turns one such device into advice for the user, which depends on whether its
 * vendor is the one the udev rule covers.
 */
#include "hid/locked_interfaces.h"

#include <algorithm>
#include <cstdio>

namespace kzisp {

namespace {

bool isWanted(const HidDeviceInfo& device, std::span<const HidIds> wanted) {
    return std::any_of(wanted.begin(), wanted.end(), [&](const HidIds& ids) {
        return ids.vid == device.vendorId && ids.pid == device.productId;
    });
}

std::string hex4(uint16_t value) {
    char text[8];
    // Four uppercase hex digits, zero-padded: 0x1A2 gives "01A2"; the 8-byte buffer holds them and
    // the NUL.
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

}  // namespace

std::vector<LockedInterface> findLockedInterfaces(HidBackend& backend,
                                                  std::span<const HidIds> wanted) {
    std::vector<LockedInterface> locked;
    for (const HidDeviceInfo& device : backend.enumerate()) {
        if (!isWanted(device, wanted)) continue;
        const HidOpenResult opened = backend.open(device.path);
        // A device that opens, or fails for another reason such as Busy or NotFound, is not
        // locked; an opened handle closes when opened goes out of scope.
        if (opened.handle || opened.error != HidError::PermissionDenied) continue;
        locked.push_back({device.path, device.ids()});
    }
    return locked;
}

std::string lockedInterfaceHint(const LockedInterface& locked) {
    // "VVVV:PPPP", the form the hint shows and a udev rule line uses.
    const std::string ids = hex4(locked.ids.vid) + ":" + hex4(locked.ids.pid);
    std::string text = locked.path + " (" + ids +
                       ") is attached, but this user may not open it (permission denied). ";
    // Devices of the rule's vendor need only the rule installed; others need a line of their own
    // added to a copy of it.
    if (locked.ids.vid == kUdevRuleVendor) {
        text += std::string("Install the udev rule ") + kUdevRuleName +
                " (the kzisp package puts it in /usr/lib/udev/rules.d) and replug the device, "
                "or run as root.";
    } else {
        text += std::string("The udev rule ") + kUdevRuleName + " covers vendor " +
                hex4(kUdevRuleVendor) + " only: add a line for " + ids +
                " to a copy of it in /etc/udev/rules.d (the rule shows how) and replug the "
                "device, or run as root.";
    }
    return text;
}

}  // namespace kzisp
