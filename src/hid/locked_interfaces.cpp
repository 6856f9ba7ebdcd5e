#include "hid/locked_interfaces.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "hid/hid_device_table.h"

namespace kzisp {

namespace {

constexpr std::array kClasses{HidInterfaceClass::Hid, HidInterfaceClass::Mouse,
                              HidInterfaceClass::Keyboard};

bool isWanted(const HidAttributes& attributes, std::span<const HidIds> wanted) {
    return std::any_of(wanted.begin(), wanted.end(), [&](const HidIds& ids) {
        return ids.vid == attributes.vendorId && ids.pid == attributes.productId;
    });
}

std::string hex4(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

}  // namespace

std::vector<LockedInterface> FindLockedInterfaces(HidBackend& backend,
                                                  std::span<const HidIds> wanted) {
    std::vector<LockedInterface> locked;
    std::vector<std::string> seen;
    for (const HidInterfaceClass cls : kClasses) {
        const auto paths = backend.enumerate(cls);
        if (!paths) continue;
        for (const std::string& path : *paths) {
            if (std::find(seen.begin(), seen.end(), path) != seen.end()) continue;
            seen.push_back(path);
            const auto attributes = backend.peekAttributes(path);
            if (!attributes || !isWanted(*attributes, wanted)) continue;
            const HidOpenResult opened = OpenHidPath(backend, path);
            if (opened.handle || opened.error != HidOpenError::PermissionDenied) continue;
            locked.push_back({path, {attributes->vendorId, attributes->productId}});
        }
    }
    return locked;
}

std::string LockedInterfaceHint(const LockedInterface& locked) {
    const std::string ids = hex4(locked.ids.vid) + ":" + hex4(locked.ids.pid);
    std::string text = locked.path + " (" + ids +
                       ") is attached, but this user may not open it (permission denied). ";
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
