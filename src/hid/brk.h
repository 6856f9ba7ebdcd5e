// The HID layer as the rest of the program calls it: free functions over the process's
// one device table and its current backend. The front ends install the backend at
// start-up (the hidraw backend, or the simulator); tests use HidDeviceTable directly.
#pragma once

#include <cstdint>
#include <span>

#include "hid/hid_device_table.h"

namespace kzisp {

HidDeviceTable& ProcessHidDeviceTable();

uint32_t BRK_Set_Report_Size(uint32_t payloadSize);
int32_t BRK_Find_HID(uint16_t vid, uint16_t pid);
uint32_t BRK_Get_Device_Count();
bool BRK_Get_Device_Serial(std::span<char, 256> dest, uint32_t index);
uint32_t BRK_Get_Device_Version();
bool BRK_Set_Feature(uint32_t entry, std::span<const uint8_t> payload);
bool BRK_Get_Feature(uint32_t entry, std::span<uint8_t> buffer);

}  // namespace kzisp
