#include "cli/devices_command.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "hid/hid_device_table.h"

namespace kzisp::cli {

namespace {

struct InterfaceInfo {
    std::string path;
    HidOpenError openError = HidOpenError::None;
    // The IDs of an interface that could not be opened, where the backend can tell them.
    std::optional<HidAttributes> peeked;
    bool haveAttributes = false;
    HidAttributes attributes{};
    bool haveCaps = false;
    HidCaps caps{};
    std::vector<uint8_t> reportIds;
};

const char* openErrorText(HidOpenError error) {
    switch (error) {
        case HidOpenError::PermissionDenied:
            return "cannot open: permission denied";
        case HidOpenError::NotFound:
            return "cannot open: the device has gone";
        case HidOpenError::Busy:
            return "cannot open: busy";
        default:
            return "cannot open";
    }
}

InterfaceInfo describe(HidBackend& backend, const std::string& path) {
    InterfaceInfo info;
    info.path = path;
    HidOpenResult opened = OpenHidPath(backend, path);
    if (!opened.handle) {
        info.openError = opened.error == HidOpenError::None ? HidOpenError::Other : opened.error;
        info.peeked = backend.peekAttributes(path);
        return info;
    }
    info.haveAttributes = opened.handle->getAttributes(info.attributes);
    info.haveCaps = opened.handle->getCaps(info.caps);
    if (info.haveCaps && info.caps.numberFeatureValueCaps > 0) {
        opened.handle->getFeatureValueReportIds(info.reportIds);
    }
    return info;
}

std::string reportIdText(const InterfaceInfo& info) {
    if (info.reportIds.empty()) return "0";
    std::string text;
    for (const uint8_t id : info.reportIds) {
        if (!text.empty()) text += ',';
        text += std::to_string(id);
    }
    return text;
}

// Only our vendor's devices (or ones we cannot identify) are pointed at the udev rule.
std::string permissionText(const InterfaceInfo& info) {
    std::string text = openErrorText(info.openError);
    if (info.openError == HidOpenError::PermissionDenied &&
        (!info.peeked || info.peeked->vendorId == kUdevRuleVendor)) {
        text += std::string("; install the udev rule ") + kUdevRuleName + ", or run as root";
    }
    return text;
}

// A row of the interface list for an interface that could not be opened.
std::string openedNotText(const InterfaceInfo& info) {
    char ids[16] = "?        ";
    if (info.peeked) {
        std::snprintf(ids, sizeof ids, "%04X:%04X", info.peeked->vendorId, info.peeked->productId);
    }
    return std::string(ids) + "  ?        ?        ?           " + info.path + "  (" +
           permissionText(info) + ")";
}

std::vector<InterfaceInfo> describeAll(HidBackend& backend) {
    std::vector<InterfaceInfo> all;
    if (const auto paths = backend.enumerate(HidInterfaceClass::Hid)) {
        for (const std::string& path : *paths) all.push_back(describe(backend, path));
    }
    return all;
}

int listAll(HidBackend& backend, std::ostream& out, std::ostream& err) {
    const std::vector<InterfaceInfo> all = describeAll(backend);
    if (all.empty()) {
        err << "No HID interfaces found.\n";
        return kExitNoDevice;
    }
    out << "VID:PID    Version  Feature  Report IDs  Path\n";
    for (const InterfaceInfo& info : all) {
        char line[96];
        if (info.openError != HidOpenError::None) {
            out << openedNotText(info) << '\n';
            continue;
        }
        std::snprintf(line, sizeof line, "%04X:%04X  0x%04X   %7u  %-10s  ",
                      info.attributes.vendorId, info.attributes.productId,
                      info.attributes.versionNumber, info.caps.featureReportByteLength,
                      reportIdText(info).c_str());
        out << line << info.path << (info.haveCaps ? "" : "  (no report descriptor)") << '\n';
    }
    return kExitOk;
}

bool isWanted(uint16_t vid, uint16_t pid, std::span<const HidIds> wanted) {
    return std::any_of(wanted.begin(), wanted.end(),
                       [&](const HidIds& ids) { return ids.vid == vid && ids.pid == pid; });
}

}  // namespace

// Says why interfaces with the wanted IDs were not taken, which is what users get wrong.
void ExplainMissingDevice(HidBackend& backend, std::span<const HidIds> wanted, std::ostream& err) {
    for (const LockedInterface& locked : FindLockedInterfaces(backend, wanted))
        err << "  " << LockedInterfaceHint(locked) << '\n';
    for (const InterfaceInfo& info : describeAll(backend)) {
        if (info.openError == HidOpenError::PermissionDenied) {
            // One we can identify was either named above or is not the device.
            if (!info.peeked) err << "  " << info.path << ": " << permissionText(info) << '\n';
            continue;
        }
        if (!info.haveAttributes ||
            !isWanted(info.attributes.vendorId, info.attributes.productId, wanted)) {
            continue;
        }
        err << "  " << info.path << " has these IDs, but ";
        if (!info.haveCaps) {
            err << "its report descriptor cannot be read\n";
        } else if (reportIdText(info) != "0") {
            err << "its feature reports use report ID " << reportIdText(info) << '\n';
        } else {
            const int payload = info.caps.featureReportByteLength - 1;
            err << "its feature reports are " << info.caps.featureReportByteLength
                << " bytes long (try --report-size " << payload << ")\n";
        }
    }
}

namespace {

int searchTable(HidBackend& backend, const DevicesOptions& o, std::ostream& out,
                std::ostream& err) {
    HidDeviceTable table(&backend);
    const uint32_t length = table.setReportSize(o.reportSize);
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04X:%04X", *o.vid, *o.pid);
    if (table.findHid(*o.vid, *o.pid) < 0) {
        err << "No device " << ids << " with " << o.reportSize
            << "-byte feature reports (report length " << length << ", report ID 0) was found.\n";
        const HidIds wanted[] = {{*o.vid, *o.pid}};
        ExplainMissingDevice(backend, wanted, err);
        return kExitNoDevice;
    }
    out << "#  Path  Serial  VID:PID  Version\n";
    for (uint32_t i = 0; i < table.deviceCount(); ++i) {
        const HidDeviceEntry& e = table.entry(i);
        char line[64];
        std::snprintf(line, sizeof line, "  %04X:%04X  0x%04X\n", e.attributes.vendorId,
                      e.attributes.productId, e.attributes.versionNumber);
        out << e.ordinal << "  " << e.pathText() << "  " << e.serialText() << line;
    }
    return kExitOk;
}

}  // namespace

std::string LockedDeviceHint(HidBackend& backend, std::span<const HidIds> wanted) {
    const std::vector<LockedInterface> locked = FindLockedInterfaces(backend, wanted);
    return locked.empty() ? std::string() : LockedInterfaceHint(locked.front());
}

int RunDevicesCommand(HidBackend& backend, const DevicesOptions& options, std::ostream& out,
                      std::ostream& err) {
    if (options.vid && options.pid) return searchTable(backend, options, out, err);
    return listAll(backend, out, err);
}

}  // namespace kzisp::cli
