#include "catalogue/chip_catalogue.h"

namespace kzisp {

bool FindChipName(std::string_view name, uint32_t& recordIndex) {
    for (const ChipNameEntry& entry : kChipNames) {
        // Whole-name comparison: "KZR3055x" must not match "KZR3055xB" or "KZR3055".
        if (name == std::string_view(entry.name)) {
            recordIndex = entry.recordIndex;
            return true;
        }
    }
    return false;
}

uint32_t LookupChipIndex(std::string_view name) {
    uint32_t recordIndex = 0;
    return FindChipName(name, recordIndex) ? recordIndex : 0;
}

ChipCatalogue::ChipCatalogue() : records_(ChipRecordDefaults()) {}

void ChipCatalogue::reset() {
    records_ = ChipRecordDefaults();
}

}  // namespace kzisp
