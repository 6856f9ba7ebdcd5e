// The device check every update runs before it erases anything: the boot request, the
// firmware version, the chip identity, the memory layout of the chip's revision and the
// image's version; then the programming sequence the chip record names.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "catalogue/chip_catalogue.h"

namespace kzisp {

class JobRun;

// Runs the device check `kind` and then the record's sequence; a value outside DeviceCheck
// fails without device traffic.
bool runDeviceCheck(DeviceCheck kind, JobRun& run);
bool isKnownDeviceCheck(DeviceCheck kind);

// The 8 bytes sent to application firmware to enter its boot loader: the record's, or the
// 16 hex digits of checkDeviceCmd when it is exactly 16 characters long and all hexadecimal.
std::array<uint8_t, 8> bootRequestBytes(const ChipRecord& record, std::string_view checkDeviceCmd);

// Stores the device's version bytes 2 and 3 in the record and points it at the layout
// base + `layoutOffset` (the revision, or byte 2 for the 64-byte family). An index beyond
// the table fails before the record points anywhere.
bool selectLayout(JobRun& run, uint8_t layoutOffset);

// Sends the boot request to entry 0 and waits 10 ms; when it cannot be sent, shows
// "Return Boot Mode Failed!!" and reports the failure.
bool sendBootRequest(JobRun& run);

// The record's sequence for the revision (or byte 2) `layoutOffset`, as the versions
// compared; None when the record has none.
ProgrammingSequence sequenceFor(const ChipRecord& record, uint8_t layoutOffset, bool versionsEqual);

// The 64-byte family's device check: identity and security group, one status broadcast.
bool checkSecurityGroupAndProgram(JobRun& run);

}  // namespace kzisp
