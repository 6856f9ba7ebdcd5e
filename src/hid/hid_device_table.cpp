#include "hid/hid_device_table.h"

#include <algorithm>

#include "hid/report_descriptor.h"

namespace kzisp {

namespace {

// The report ID a search judges a device by: that of its first feature value, 0 for a
// descriptor without feature values.
uint8_t featureReportId(const ReportDescriptorSummary& summary) {
    if (summary.featureValueReportIds.empty()) return 0;
    return summary.featureValueReportIds.front();
}

}  // namespace

std::string displaySerial(const HidDeviceInfo& device) {
    return device.serial.empty() ? device.portPath : device.serial;
}

uint32_t HidDeviceTable::setReportSize(uint32_t payloadSize) {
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
        lastMatchVersion = device.version;
        const ReportDescriptorResult parsed = parseReportDescriptor(device.reportDescriptor);
        if (!parsed.ok()) continue;
        const uint16_t length = parsed.summary->featureReportLength();
        if (length != expectedLength || featureReportId(*parsed.summary) != 0) continue;
        const auto ordinal = static_cast<uint32_t>(found.size());
        found.push_back({ordinal, device, displaySerial(device), length});
    }
    return found;
}

bool HidDeviceTable::search(uint16_t vid, uint16_t pid) {
    count_ = 0;
    slots_.fill(HidDeviceEntry{});
    if (backend_ == nullptr) return false;
    const std::vector<HidDeviceEntry> found =
        findMatchingDevices(*backend_, {vid, pid}, expectedLength_, lastVersion_);
    // A full table leaves the rest out: nothing is written past a slot.
    count_ = static_cast<uint32_t>(std::min(found.size(), kSlotCount));
    std::copy_n(found.begin(), count_, slots_.begin());
    return count_ > 0;
}

HidOpenResult HidDeviceTable::openEntry(uint32_t entry, uint16_t& reportLength) {
    if (backend_ == nullptr || entry >= count_) return {};
    const HidDeviceEntry& slot = slots_[entry];
    reportLength = slot.featureReportLength;
    if (reportLength == 0 || reportLength > kReportBufferSize) return {};
    return backend_->open(slot.device.path);
}

bool HidDeviceTable::setFeature(uint32_t entry, std::span<const uint8_t> payload) {
    uint16_t length = 0;
    HidOpenResult opened = openEntry(entry, length);
    if (!opened.handle) return false;
    std::array<uint8_t, kReportBufferSize> report{};
    const std::size_t n = std::min<std::size_t>(payload.size(), length - 1u);
    std::copy_n(payload.begin(), n, report.begin() + 1);
    return opened.handle->setFeature(std::span(report.data(), length));
}

bool HidDeviceTable::getFeature(uint32_t entry, std::span<uint8_t> out) {
    uint16_t length = 0;
    HidOpenResult opened = openEntry(entry, length);
    if (!opened.handle) return false;
    std::array<uint8_t, kReportBufferSize> report{};
    if (!opened.handle->getFeature(std::span(report.data(), length))) return false;
    const std::size_t n = std::min<std::size_t>(out.size(), length - 1u);
    std::copy_n(report.begin() + 1, n, out.begin());
    return true;
}

}  // namespace kzisp
