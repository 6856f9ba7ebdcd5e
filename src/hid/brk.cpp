#include "hid/brk.h"

namespace kzisp {

HidDeviceTable& ProcessHidDeviceTable() {
    static HidDeviceTable table;
    return table;
}

uint32_t BRK_Set_Report_Size(uint32_t payloadSize) {
    return ProcessHidDeviceTable().setReportSize(payloadSize);
}

int32_t BRK_Find_HID(uint16_t vid, uint16_t pid) { return ProcessHidDeviceTable().findHid(vid, pid); }

uint32_t BRK_Get_Device_Count() { return ProcessHidDeviceTable().deviceCount(); }

bool BRK_Get_Device_Serial(std::span<char, 256> dest, uint32_t index) {
    return ProcessHidDeviceTable().deviceSerial(dest, index);
}

uint32_t BRK_Get_Device_Version() { return ProcessHidDeviceTable().deviceVersion(); }

bool BRK_Set_Feature(uint32_t entry, std::span<const uint8_t> payload) {
    return ProcessHidDeviceTable().setFeature(entry, payload);
}

bool BRK_Get_Feature(uint32_t entry, std::span<uint8_t> buffer) {
    return ProcessHidDeviceTable().getFeature(entry, buffer);
}

}  // namespace kzisp
