/*
 * Runs the device search over a backend and keeps its result. findMatchingDevices filters the
 * enumerated devices by IDs, by whether they open, and by the feature report length and report ID
 * from their parsed descriptor. search() then stores the matches up to the limit. target,
 * setFeature and getFeature reach the stored entries through a HidDevice built from an entry's
 * path and length.
 */
#include "hid/hid_device_table.h"

#include "hid/hid_device.h"
#include "hid/report_descriptor.h"

namespace kzisp {

namespace {

// The report ID a search judges a device by: that of its first feature value, 0 for a
// descriptor without feature values.
uint8_t featureReportId(const ReportDescriptorSummary& summary) {
    // A descriptor without feature values counts as report ID 0, so only its length decides.
    if (summary.featureValueReportIds.empty()) return 0;
    return summary.featureValueReportIds.front();
}

}  // namespace

std::string displaySerial(const HidDeviceInfo& device) {
    return device.serial.empty() ? device.portPath : device.serial;
}

uint32_t HidDeviceTable::setReportSize(uint32_t payloadSize) {
    // One byte is added for the report ID: payload 8 gives 9, the default.
    expectedLength_ = payloadSize + 1;
    return expectedLength_;
}

std::vector<HidDeviceEntry> findMatchingDevices(HidBackend& backend, HidIds ids,
                                                uint32_t expectedLength,
                                                uint32_t& lastMatchVersion) {
    std::vector<HidDeviceEntry> found;
    for (const HidDeviceInfo& device : backend.enumerate()) {
        if (device.vendorId != ids.vid || device.productId != ids.pid) continue;
        // A device we may not open is no device to program; it does not count as a match.
        if (!backend.open(device.path).handle) continue;
        // Set after the open check but before the descriptor checks, so a device that opens but
        // has the wrong length still sets it, while one that does not open does not.
        lastMatchVersion = device.version;
        const ReportDescriptorResult parsed = parseReportDescriptor(device.reportDescriptor);
        if (!parsed.ok()) continue;
        const uint16_t length = parsed.summary->featureReportLength();
        if (length != expectedLength || featureReportId(*parsed.summary) != 0) continue;
        // Taken before the push, so ordinals run 0, 1, 2 in enumeration order.
        const auto ordinal = static_cast<uint32_t>(found.size());
        found.push_back({ordinal, device, displaySerial(device), length});
    }
    return found;
}

bool HidDeviceTable::search(uint16_t vid, uint16_t pid) {
    // Cleared first, so a search without a backend leaves an empty table.
    entries_.clear();
    leftOut_ = 0;
    if (backend_ == nullptr) return false;
    entries_ = findMatchingDevices(*backend_, {vid, pid}, expectedLength_, lastVersion_);
    // With limit 10 and 13 matches, 10 are stored and leftOut is 3.
    if (entries_.size() > limit_) {
        leftOut_ = entries_.size() - limit_;
        entries_.resize(limit_);
    }
    return !entries_.empty();
}

const HidDeviceEntry& HidDeviceTable::entry(std::size_t index) const {
    // Past the count, callers get this entry with an empty path and length 0.
    static const HidDeviceEntry kEmpty{};
    return index < entries_.size() ? entries_[index] : kEmpty;
}

bool HidDeviceTable::target(HidDevice& device) const {
    const HidDeviceEntry& first = entry(0);
    // An empty table passes a null backend and an empty path, so every report on device fails as
    // NotFound.
    device.target(entries_.empty() ? nullptr : backend_, first.device.path,
                  first.featureReportLength);
    return !entries_.empty();
}

bool HidDeviceTable::setFeature(uint32_t index, std::span<const uint8_t> payload) {
    if (index >= entries_.size() || backend_ == nullptr) return false;
    const HidDeviceEntry& e = entries_[index];
    // The temporary HidDevice opens at this report and closes when destroyed at the end of the
    // statement.
    return HidDevice(*backend_, e.device.path, e.featureReportLength).setFeature(payload).ok();
}

bool HidDeviceTable::getFeature(uint32_t index, std::span<uint8_t> out) {
    if (index >= entries_.size() || backend_ == nullptr) return false;
    const HidDeviceEntry& e = entries_[index];
    return HidDevice(*backend_, e.device.path, e.featureReportLength).getFeature(out).ok();
}

}  // namespace kzisp
