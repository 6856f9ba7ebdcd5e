/*
 * Finds a chip's record by its exact name in the constant name list, and picks the flash layout
 * and programming sequences a record uses for one reported revision.
 */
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

// An unknown name gives 0, the same as a name that maps to the first record.
uint32_t lookupChipIndex(std::string_view name) {
    uint32_t recordIndex = 0;
    return findChipName(name, recordIndex) ? recordIndex : 0;
}

// The layout is the record's base layout plus the revision, so base 3 with revision 1 gives layout
// 4. A revision past the table leaves the layout null, and one past the record's two entries
// leaves both sequences None.
RevisionPlan revisionPlan(const ChipRecord& record, uint8_t revision) {
    RevisionPlan plan{nullptr, {ProgrammingSequence::None, ProgrammingSequence::None}};
    const std::size_t index = std::size_t{record.baseLayoutIndex} + revision;
    if (index < kFlashLayouts.size()) plan.layout = &kFlashLayouts[index];
    if (revision < record.sequenceByRevision.size())
        plan.sequences = record.sequenceByRevision[revision];
    return plan;
}

}  // namespace kzisp
