// The device search Start makes: the user-mode IDs first, then (when allowed) the chip's
// boot-loader IDs, for a device already waiting in its boot loader.
#pragma once

#include <cstdint>

namespace kzisp {

class HidDeviceTable;
struct ChipRecord;

struct TargetIds {
    uint16_t vid = 0;
    uint16_t pid = 0;
};

// Searches `table` (whose expected report length the caller has set) and reports the IDs
// that found something. `bootLoaderRecord` null skips the boot-loader search.
bool findTargetDevice(HidDeviceTable& table, TargetIds userIds, const ChipRecord* bootLoaderRecord,
                      TargetIds& found);

}  // namespace kzisp
