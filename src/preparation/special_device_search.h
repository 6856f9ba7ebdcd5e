// Start's device search over a package's special devices: the first entry whose device (or,
// with the boot-loader search, whose chip's boot loader) is attached is the one programmed,
// with its own firmware.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/target_search.h"
#include "hid/hid_device_table.h"
#include "image/firmware_image.h"
#include "settings/message_sink.h"
#include "settings/special_devices.h"

namespace kzisp {

struct SpecialDeviceSearch {
    const SpecialDevice* entry = nullptr;  // the entry whose device was found; null: none was
    bool knownChip = false;                // the entry's ChipName is a chip of the catalogue
    uint32_t recordIndex = 0;              // that chip's record (0 for an unknown chip)
    TargetIds found;                       // the IDs the device answered to
    SpecialFirmwareLoad load;              // the entry's firmware, loaded into the image
    // Entries passed over because their VID or PID is no USB ID, in list order.
    std::vector<const SpecialDevice*> notIds;
    std::vector<HidIds> searchedIds;    // every ID pair looked for, for a missing-device hint
    std::vector<UserMessage> messages;  // what loading the firmware tells the user
};

// Searches `table` entry by entry (each known chip's report size set before its search) and
// loads the found entry's firmware into `image`. `appTitle` captions the messages.
SpecialDeviceSearch searchSpecialDevices(HidDeviceTable& table, const SpecialDeviceList& devices,
                                         bool bootLoaderSearch, FirmwareImage& image,
                                         std::string_view appTitle);

// The ID pairs a search for `user` looks for: `user`, then the boot loader's when there is one.
void addSearchedIds(std::vector<HidIds>& ids, HidIds user, const ChipRecord* bootLoader);

}  // namespace kzisp
