/*
 * Searches the table by the user-mode IDs, then by the chip record's boot-loader IDs, and reports
 * the pair that matched.
 */
#include "engine/target_search.h"

#include "catalogue/chip_catalogue.h"
#include "hid/hid_device_table.h"

namespace kzisp {

bool findTargetDevice(HidDeviceTable& table, TargetIds userIds, const ChipRecord* bootLoaderRecord,
                      TargetIds& found) {
    if (table.search(userIds.vid, userIds.pid)) {
        found = userIds;
        return true;
    }
    // Whenever this returns false, `found` keeps whatever value the caller passed in.
    if (bootLoaderRecord == nullptr) return false;
    const TargetIds boot{bootLoaderRecord->vid, bootLoaderRecord->pid};
    if (table.search(boot.vid, boot.pid)) {
        found = boot;
        return true;
    }
    return false;
}

}  // namespace kzisp
