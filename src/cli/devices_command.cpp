/*
 * Lists HID interfaces, or runs the programming search for given IDs, and prints the result as a
 * fixed-width table or as one JSON object. Without IDs, describeAll opens each enumerated
 * interface through describe and records either why it could not be opened or the feature layout
 * parsed from its report descriptor; listAll then formats those records. With IDs, searchTable
 * fills an HidDeviceTable for the chosen report size and prints its entries. When that search
 * finds nothing, explainMissingDevice goes over the same descriptions to say why each interface
 * with the wanted IDs was passed over. runDevicesCommand takes the search only when both vid and
 * pid are given.
 */
#include "cli/devices_command.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/json_text.h"
#include "hid/hid_device_table.h"
#include "hid/report_descriptor.h"

namespace kzisp::cli {

namespace {

// One enumerated interface as the listing sees it. The layout fields mean something only when
// openError is None and haveDescriptor is true; otherwise the length stays 0 and the ID list stays
// empty.
struct InterfaceInfo {
    HidDeviceInfo device;
    HidError openError = HidError::None;
    bool haveDescriptor = false;
    uint16_t featureReportLength = 0;
    std::vector<uint8_t> reportIds;
};

// Any error not named here, None included, gives the plain "cannot open".
const char* openErrorText(HidError error) {
    switch (error) {
        case HidError::PermissionDenied:
            return "cannot open: permission denied";
        case HidError::NotFound:
            return "cannot open: the device has gone";
        case HidError::Busy:
            return "cannot open: busy";
        default:
            return "cannot open";
    }
}

// Opening only tests access. The layout is parsed from the descriptor that enumeration already
// supplied, not read through the handle.
InterfaceInfo describe(HidBackend& backend, const HidDeviceInfo& device) {
    InterfaceInfo info;
    info.device = device;
    const HidOpenResult opened = backend.open(device.path);
    if (!opened.handle) {
        // A failed open that names no error is still recorded as Other, so every test of openError
        // != None treats it as not opened.
        info.openError = opened.error == HidError::None ? HidError::Other : opened.error;
        return info;
    }
    const ReportDescriptorResult parsed = parseReportDescriptor(device.reportDescriptor);
    // A descriptor that fails to parse leaves length 0 and no IDs. listAll marks that row "(no
    // report descriptor)", and explainMissingDevice says it cannot be read.
    info.haveDescriptor = parsed.ok();
    if (parsed.ok()) {
        info.featureReportLength = parsed.summary->featureReportLength();
        info.reportIds = parsed.summary->featureValueReportIds;
    }
    return info;
}

std::string reportIdText(const InterfaceInfo& info) {
    // No feature value report IDs means reports without an ID, shown as report ID 0. Several IDs
    // are joined with commas: IDs 1 and 3 give "1,3".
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
    if (info.openError == HidError::PermissionDenied && info.device.vendorId == kUdevRuleVendor) {
        // The hint is appended to the reason, giving e.g. "cannot open: permission denied; install
        // the udev rule …, or run as root".
        text += std::string("; install the udev rule ") + kUdevRuleName + ", or run as root";
    }
    return text;
}

// A row of the interface list for an interface that could not be opened.
std::string openedNotText(const InterfaceInfo& info) {
    char ids[16];
    // The two "?" columns that follow stand for the version and the feature length, and the wider
    // one for the report IDs; all of these need an opened interface.
    std::snprintf(ids, sizeof ids, "%04X:%04X", info.device.vendorId, info.device.productId);
    return std::string(ids) + "  ?        ?        ?           " + info.device.path + "  (" +
           permissionText(info) + ")";
}

// The identifier --device takes, first on each row: the port, which stays the same when
// the device re-enumerates into its boot loader.
std::string deviceIdColumn(std::string id) {
    // Pads short identifiers to ten characters so the columns line up. Longer ones are kept whole
    // and push the rest of that row to the right.
    if (id.size() < 10) id.resize(10, ' ');
    return id + "  ";
}

// Each call enumerates afresh and opens every interface again, so listAll and explainMissingDevice
// each see the devices as they are at that moment.
std::vector<InterfaceInfo> describeAll(HidBackend& backend) {
    std::vector<InterfaceInfo> all;
    for (const HidDeviceInfo& device : backend.enumerate())
        all.push_back(describe(backend, device));
    return all;
}

std::string idsText(uint16_t vid, uint16_t pid) {
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04X:%04X", vid, pid);
    return ids;
}

// Eight bytes hold "0x", four hex digits of the 16-bit version and the terminator.
std::string versionText(uint16_t version) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", version);
    return text;
}

// An interface that cannot be opened has no layout to show: those values are null.
std::string interfaceJson(const InterfaceInfo& info) {
    const bool opened = info.openError == HidError::None;
    const bool known = opened && info.haveDescriptor;
    std::vector<uint8_t> ids = info.reportIds;
    // An empty ID list is given as [0], the same as the table's "0", so JSON and text agree.
    if (ids.empty()) ids.push_back(0);
    return "{\"id\":" + jsonString(info.device.deviceId()) +
           ",\"ids\":" + jsonString(idsText(info.device.vendorId, info.device.productId)) +
           ",\"version\":" + jsonString(versionText(info.device.version)) +
           ",\"feature_report_length\":" +
           (known ? std::to_string(info.featureReportLength) : "null") + ",\"report_ids\":" +
           (known ? jsonArray(ids, [](uint8_t id) { return std::to_string(id); }) : "null") +
           ",\"path\":" + jsonString(info.device.path) +
           ",\"error\":" + (opened ? "null" : jsonString(permissionText(info))) + '}';
}

// The JSON is written before the empty check. With no interfaces, standard output still gets
// {"interfaces":[]}, while err gets the message and the exit code is kExitNoDevice.
int listAll(HidBackend& backend, bool json, std::ostream& out, std::ostream& err) {
    const std::vector<InterfaceInfo> all = describeAll(backend);
    if (json) out << "{\"interfaces\":" << jsonArray(all, interfaceJson) << "}\n";
    if (all.empty()) {
        err << "No HID interfaces found.\n";
        return kExitNoDevice;
    }
    if (json) return kExitOk;
    out << deviceIdColumn("Device") << "VID:PID    Version  Feature  Report IDs  Path\n";
    for (const InterfaceInfo& info : all) {
        char line[96];
        out << deviceIdColumn(info.device.deviceId());
        if (info.openError != HidError::None) {
            out << openedNotText(info) << '\n';
            continue;
        }
        // The fields follow the header above: IDs, version in hex, feature report length
        // right-aligned to 7, then the report IDs padded to 10, with the path after the buffer.
        std::snprintf(line, sizeof line, "%04X:%04X  0x%04X   %7u  %-10s  ", info.device.vendorId,
                      info.device.productId, info.device.version, info.featureReportLength,
                      reportIdText(info).c_str());
        out << line << info.device.path << (info.haveDescriptor ? "" : "  (no report descriptor)")
            << '\n';
    }
    return kExitOk;
}

// True when the pair equals any wanted entry; an empty list gives false.
bool isWanted(uint16_t vid, uint16_t pid, std::span<const HidIds> wanted) {
    return std::any_of(wanted.begin(), wanted.end(),
                       [&](const HidIds& ids) { return ids.vid == vid && ids.pid == pid; });
}

}  // namespace

// Says why interfaces with the wanted IDs were not taken, which is what users get wrong.
void explainMissingDevice(HidBackend& backend, std::span<const HidIds> wanted, std::ostream& err) {
    // Locked interfaces are named first. The loop below then covers only interfaces that opened.
    for (const LockedInterface& locked : findLockedInterfaces(backend, wanted))
        err << "  " << lockedInterfaceHint(locked) << '\n';
    for (const InterfaceInfo& info : describeAll(backend)) {
        // One that cannot be opened was either named above or is not the device.
        if (info.openError != HidError::None ||
            !isWanted(info.device.vendorId, info.device.productId, wanted)) {
            continue;
        }
        err << "  " << info.device.path << " has these IDs, but ";
        if (!info.haveDescriptor) {
            err << "its report descriptor cannot be read\n";
        } else if (reportIdText(info) != "0") {
            err << "its feature reports use report ID " << reportIdText(info) << '\n';
        } else {
            // The suggestion is one less than the report length: a 9-byte feature report suggests
            // --report-size 8, since --report-size names the payload.
            const int payload = info.featureReportLength - 1;
            err << "its feature reports are " << info.featureReportLength
                << " bytes long (try --report-size " << payload << ")\n";
        }
    }
}

namespace {

// Called only when both IDs are set, so dereferencing vid and pid is valid. setReportSize returns
// the report length the table will demand, which is shown beside the payload size.
int searchTable(HidBackend& backend, const DevicesOptions& o, std::ostream& out,
                std::ostream& err) {
    HidDeviceTable table(&backend);
    const uint32_t length = table.setReportSize(o.reportSize);
    const std::string ids = idsText(*o.vid, *o.pid);
    const bool found = table.search(*o.vid, *o.pid);
    if (o.json) {
        out << "{\"search\":{\"ids\":" << jsonString(ids) << ",\"report_size\":" << o.reportSize
            << ",\"report_length\":" << length << "},\"devices\":"
            << jsonArray(found ? table.devices() : std::span<const HidDeviceEntry>{},
                         [](const HidDeviceEntry& e) {
                             return "{\"index\":" + std::to_string(e.ordinal) +
                                    ",\"path\":" + jsonString(e.device.path) +
                                    ",\"serial\":" + jsonString(e.serial) + ",\"ids\":" +
                                    jsonString(idsText(e.device.vendorId, e.device.productId)) +
                                    ",\"version\":" + jsonString(versionText(e.device.version)) +
                                    '}';
                         })
            << "}\n";
    }
    if (!found) {
        err << "No device " << ids << " with " << o.reportSize
            << "-byte feature reports (report length " << length << ", report ID 0) was found.\n";
        // The single wanted pair, as a one-element array that converts to the span
        // explainMissingDevice takes.
        const HidIds wanted[] = {{*o.vid, *o.pid}};
        explainMissingDevice(backend, wanted, err);
        return kExitNoDevice;
    }
    if (o.json) return kExitOk;
    out << deviceIdColumn("Device") << "#  Path  Serial  VID:PID  Version\n";
    for (const HidDeviceEntry& e : table.devices()) {
        char line[64];
        // The tail of the row: IDs and version, with the newline. The identifier, ordinal, path
        // and serial are written before it.
        std::snprintf(line, sizeof line, "  %04X:%04X  0x%04X\n", e.device.vendorId,
                      e.device.productId, e.device.version);
        out << deviceIdColumn(e.device.deviceId()) << e.ordinal << "  " << e.device.path << "  "
            << e.serial << line;
    }
    return kExitOk;
}

}  // namespace

// Only the first locked interface is named. The empty string for none lets callers test the result
// with empty().
std::string lockedDeviceHint(HidBackend& backend, std::span<const HidIds> wanted) {
    const std::vector<LockedInterface> locked = findLockedInterfaces(backend, wanted);
    return locked.empty() ? std::string() : lockedInterfaceHint(locked.front());
}

int runDevicesCommand(HidBackend& backend, const DevicesOptions& options, std::ostream& out,
                      std::ostream& err) {
    // A search needs both IDs; with only one of them the full list is shown.
    if (options.vid && options.pid) return searchTable(backend, options, out, err);
    return listAll(backend, options.json, out, err);
}

}  // namespace kzisp::cli
