#include "hid/hid_device_table.h"

#include <algorithm>
#include <cstring>

namespace kzisp {

namespace {

constexpr HidInterfaceClass kSearchPasses[] = {HidInterfaceClass::Hid, HidInterfaceClass::Mouse,
                                               HidInterfaceClass::Keyboard};

std::string_view afterFirstHash(std::string_view text) {
    const auto hash = text.find('#');
    return hash == std::string_view::npos ? text : text.substr(hash + 1);
}

// Copies text with its terminating NUL; false (and nothing copied) when it does not fit.
bool copyText(std::array<char, 256>& dest, std::string_view text) {
    if (text.size() >= dest.size()) return false;
    std::fill(dest.begin(), dest.end(), '\0');
    std::copy(text.begin(), text.end(), dest.begin());
    return true;
}

// The report ID a search judges an interface by: 0 when it has no feature value caps,
// else the first one's; a failed fetch counts as nonzero.
int reportIdOf(HidHandle& handle, const HidCaps& caps) {
    if (caps.numberFeatureValueCaps == 0) return 0;
    std::vector<uint8_t> ids;
    if (!handle.getFeatureValueReportIds(ids) || ids.empty()) return -1;
    return ids.front();
}

}  // namespace

std::string_view SerialFromPath(std::string_view path) {
    const std::string_view rest = afterFirstHash(afterFirstHash(path));
    return rest.substr(0, rest.find('#'));
}

HidOpenResult OpenHidPath(HidBackend& backend, const std::string& path) {
    HidOpenResult result = backend.open(path, HidOpenMode::ReadWrite);
    if (!result.handle) result = backend.open(path, HidOpenMode::NoAccess);
    return result;
}

uint32_t HidDeviceTable::setReportSize(uint32_t payloadSize) {
    expectedLength_ = payloadSize + 1;
    return expectedLength_;
}

void HidDeviceTable::clear() {
    count_ = 0;
    slots_.fill(HidDeviceEntry{});
}

int32_t HidDeviceTable::findHid(uint16_t vid, uint16_t pid) {
    int32_t result = kE_FAIL;
    for (const HidInterfaceClass cls : kSearchPasses) {
        result = searchPass(cls, vid, pid);
        if (result == 0) break;
    }
    return result;
}

int32_t HidDeviceTable::searchPass(HidInterfaceClass cls, uint16_t vid, uint16_t pid) {
    clear();
    if (backend_ == nullptr) return kE_FAIL;
    const auto paths = backend_->enumerate(cls);
    if (!paths) return kE_FAIL;
    for (const std::string& path : *paths) considerInterface(path, vid, pid);
    return count_ > 0 ? 0 : kE_FAIL;
}

void HidDeviceTable::considerInterface(const std::string& path, uint16_t vid, uint16_t pid) {
    HidOpenResult opened = OpenHidPath(*backend_, path);
    if (!opened.handle) return;
    HidHandle& handle = *opened.handle;

    // An unreadable record is skipped outright: zeroed IDs would match a search for 0/0.
    HidAttributes attributes{};
    if (!handle.getAttributes(attributes)) return;
    if (attributes.vendorId != vid || attributes.productId != pid) return;
    lastVersion_ = attributes.versionNumber;

    HidCaps caps{};
    if (!handle.getCaps(caps)) return;
    if (caps.featureReportByteLength != expectedLength_ || reportIdOf(handle, caps) != 0) return;

    // A full table or a path too long for a slot is skipped: nothing is written past a
    // slot, and a cut path could not be opened again anyway.
    if (count_ >= kSlotCount) return;
    HidDeviceEntry& slot = slots_[count_];
    if (!copyText(slot.path, path)) return;
    if (!copyText(slot.serial, SerialFromPath(path))) {
        slot = HidDeviceEntry{};
        return;
    }
    slot.ordinal = count_;
    slot.caps = caps;
    slot.attributes = attributes;
    ++count_;
}

bool HidDeviceTable::deviceSerial(std::span<char, 256> dest, uint32_t index) const {
    if (index >= count_) return false;
    std::copy(slots_[index].serial.begin(), slots_[index].serial.end(), dest.begin());
    return true;
}

HidOpenResult HidDeviceTable::openEntry(uint32_t entry, uint16_t& reportLength) {
    if (backend_ == nullptr || entry >= kSlotCount) return {};
    const HidDeviceEntry& slot = slots_[entry];
    reportLength = slot.caps.featureReportByteLength;
    if (reportLength == 0 || reportLength > kReportBufferSize || slot.path[0] == '\0') return {};
    return OpenHidPath(*backend_, std::string(slot.pathText()));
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
