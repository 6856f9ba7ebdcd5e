#include "catalogue/chip_catalogue.h"

namespace kzisp {

bool findChipName(std::string_view name, uint32_t& recordIndex) {
    for (const ChipNameEntry& entry : kChipNames) {
        // Whole-name comparison: "KZR3055x" must not match "KZR3055xB" or "KZR3055".
        if (name == std::string_view(entry.name)) {
            recordIndex = entry.recordIndex;
            return true;
        }
    }
    return false;
}

uint32_t lookupChipIndex(std::string_view name) {
    uint32_t recordIndex = 0;
    return findChipName(name, recordIndex) ? recordIndex : 0;
}

ChipCatalogue::ChipCatalogue() : records_(chipRecordDefaults()) {}

void ChipCatalogue::reset() {
    records_ = chipRecordDefaults();
}

}  // namespace kzisp
