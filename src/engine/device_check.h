// The device check every update runs before it erases anything: the boot request, the
// firmware version, the chip identity, the memory layout of the chip's revision and the
// image's version; then the programming sequence chosen for the device.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "catalogue/chip_catalogue.h"
#include "engine/sequences.h"

namespace kzisp {

class JobRun;

// The whole update of the chip: the device check the run's record names, then the sequence
// chosen for the device. A check outside DeviceCheck fails without device traffic.
bool checkDeviceAndProgram(JobRun& run);
bool isKnownDeviceCheck(DeviceCheck kind);

// The 8 bytes sent to application firmware to enter its boot loader: the record's, or the
// 16 hex digits of checkDeviceCmd when it is exactly 16 characters long and all hexadecimal.
std::array<uint8_t, 8> bootRequestBytes(const ChipRecord& record, std::string_view checkDeviceCmd);

// The one choice of what programs the device that reported `deviceVersion` (family byte,
// chip byte, byte 2, revision): the record's plan for the revision, or for version byte 2
// on the 64-byte family, whose revision byte tells the records sharing one boot loader
// apart instead.
RevisionPlan chooseSequence(const ChipRecord& record, const std::array<uint8_t, 4>& deviceVersion);

// Makes chooseSequence's choice for the version the device reported the run's: its bytes 2
// and 3, the layout and the sequences go to the run's target. Fails ("layout selection")
// when the version has no memory layout, and the target's layout stays as it was.
bool chooseRunSequence(JobRun& run);

// The chosen sequence for when the image's version equals the chip's, or for otherwise;
// null, after reporting the failure ("revision"), when the record has none for the device.
SequenceFn chosenSequence(JobRun& run, bool versionsEqual);

// Sends the boot request to entry 0 and waits 10 ms; when it cannot be sent, shows
// "Return Boot Mode Failed!!" and reports the failure.
bool sendBootRequest(JobRun& run);

// The 64-byte family's device check: identity and security group, one status broadcast.
bool checkSecurityGroupAndProgram(JobRun& run);

}  // namespace kzisp
