// The twelve device routines: boot request, firmware version, identity, layout
// selection, version rule and revision table, then one programming sequence.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kzisp {

class JobRun;
struct ChipRecord;

inline constexpr int kDeviceRoutineCount = 12;

// Runs routine `index` (0..11); any other index fails without device traffic.
bool DeviceRoutine(int index, JobRun& run);

// The 8 bytes sent to application firmware to enter its boot loader: the default for the
// record, or the 16 hex digits of checkDeviceCmd when it is exactly 16 characters long
// and all hexadecimal.
std::array<uint8_t, 8> BootRequestBytes(const ChipRecord& record, std::string_view checkDeviceCmd);

// Stores the device's version bytes 2 and 3 in the record and points it at the layout
// base + `layoutOffset` (the revision, or byte 2 for routine 9). An index beyond the table
// fails before the record points anywhere.
bool SelectLayout(JobRun& run, uint8_t layoutOffset);

// Sends the boot request to entry 0 and waits 10 ms; when it cannot be sent, shows
// "Return Boot Mode Failed!!" and reports the failure.
bool SendBootRequest(JobRun& run);

// Routine 9, the 64-byte family's own device check before sequence H.
bool RunRoutine9(JobRun& run);

}  // namespace kzisp
