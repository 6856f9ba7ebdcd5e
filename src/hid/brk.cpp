/*
 * Free functions over one device table shared by the whole process, each forwarding to it, so they
 * depend on call order: BRK_Set_Report_Size sets the feature report length the next search
 * accepts, BRK_Find_HID runs that search and replaces the table, and the count, serial, version
 * and feature calls read whatever the last search stored.
 */
#include "hid/brk.h"

#include <algorithm>

namespace kzisp {

namespace {

// The nonzero result of BRK_Find_HID when the search stored no device.
constexpr int32_t kNoDeviceFound = static_cast<int32_t>(0x80004005u);

}  // namespace

HidDeviceTable& ProcessHidDeviceTable() {
    // A function-local static, built on the first call and kept until exit; its default
    // constructor leaves it without a backend, so every search fails until setBackend is called.
    static HidDeviceTable table;
    return table;
}

uint32_t BRK_Set_Report_Size(uint32_t payloadSize) {
    return ProcessHidDeviceTable().setReportSize(payloadSize);
}

int32_t BRK_Find_HID(uint16_t vid, uint16_t pid) {
    // 0 when the search stored at least one device; kNoDeviceFound when it stored none, including
    // when no backend is set.
    return ProcessHidDeviceTable().search(vid, pid) ? 0 : kNoDeviceFound;
}

uint32_t BRK_Get_Device_Count() {
    return ProcessHidDeviceTable().deviceCount();
}

bool BRK_Get_Device_Serial(std::span<char, 256> dest, uint32_t index) {
    const auto devices = ProcessHidDeviceTable().devices();
    if (index >= devices.size()) return false;
    const std::string& serial = devices[index].serial;
    // Zero-fills all 256 bytes, then copies at most 255, so the text always ends in NUL: a
    // 300-character serial keeps its first 255 characters.
    std::fill(dest.begin(), dest.end(), '\0');
    std::copy_n(serial.begin(), std::min(serial.size(), dest.size() - 1), dest.begin());
    return true;
}

uint32_t BRK_Get_Device_Version() {
    return ProcessHidDeviceTable().lastMatchVersion();
}

bool BRK_Set_Feature(uint32_t entry, std::span<const uint8_t> payload) {
    return ProcessHidDeviceTable().setFeature(entry, payload);
}

bool BRK_Get_Feature(uint32_t entry, std::span<uint8_t> buffer) {
    return ProcessHidDeviceTable().getFeature(entry, buffer);
}

}  // namespace kzisp
