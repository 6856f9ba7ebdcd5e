/*
 * Walks a package's special devices in list order and stops at the first whose device is found,
 * loading that entry's firmware. Entries with unusable IDs and every ID pair searched are
 * collected on the way, so the caller can explain a miss.
 */
#include "preparation/special_device_search.h"

#include "catalogue/chip_catalogue.h"

namespace kzisp {

void addSearchedIds(std::vector<HidIds>& ids, HidIds user, const ChipRecord* bootLoader) {
    ids.push_back(user);
    if (bootLoader != nullptr) ids.push_back({bootLoader->vid, bootLoader->pid});
}

SpecialDeviceSearch searchSpecialDevices(HidDeviceTable& table, const SpecialDeviceList& devices,
                                         bool bootLoaderSearch, FirmwareImage& image,
                                         std::string_view appTitle) {
    SpecialDeviceSearch search;
    for (const SpecialDevice& entry : devices) {
        uint32_t index = 0;
        // record is fetched even for an unknown name, but both of its uses below depend on known.
        const bool known = findChipName(entry.chipName, index);
        const ChipRecord& record = kChipRecords.at(index);
        // The report size is set on the shared table and never restored, so a later entry with an
        // unknown chip is searched with the size last set.
        if (known) table.setReportSize(static_cast<uint32_t>(record.reportSize));
        const std::optional<uint16_t> vid = specialDeviceId(entry.vid);
        const std::optional<uint16_t> pid = specialDeviceId(entry.pid);
        // An entry with an unusable VID or PID is skipped and adds nothing to searchedIds.
        if (!vid || !pid) {
            search.notIds.push_back(&entry);
            continue;
        }
        const ChipRecord* bootLoader = bootLoaderSearch && known ? &record : nullptr;
        addSearchedIds(search.searchedIds, {*vid, *pid}, bootLoader);
        // A miss moves on to the next entry; the first hit returns at once, so later entries are
        // neither searched nor loaded.
        if (!findTargetDevice(table, {*vid, *pid}, bootLoader, search.found)) continue;
        search.entry = &entry;
        search.knownChip = known;
        search.recordIndex = index;
        MessageList shown;
        search.load = loadSpecialDeviceFirmware(entry, image, shown, appTitle);
        search.messages = std::move(shown.messages);
        return search;
    }
    // No entry was found: entry stays null, and notIds and searchedIds tell the caller why.
    return search;
}

}  // namespace kzisp
