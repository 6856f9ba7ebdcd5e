#include "catalogue/chip_catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kzisp {
namespace {

using namespace std::string_view_literals;

TEST(ChipLookup, FindsOnlyExactNames) {
    struct Case {
        std::string_view name;
        bool found;
        uint32_t record;
    };
    const Case cases[] = {
        {"KZM30220", true, 0},
        {"KZM31100", true, 1},
        {"KZM325300", true, 6},
        {"KZR3055x", true, 9},
        {"KZR3055xB", true, 14},
        {"KZR31210", true, 18},
        // Near misses: case, prefix, extension, padding, embedded NUL, nothing.
        {"kzr3055x", false, 0},
        {"KZR3055X", false, 0},
        {"KZR3055", false, 0},
        {"KZR3055xBB", false, 0},
        {"KZM31100 ", false, 0},
        {"KZM31100\0B"sv, false, 0},
        {"", false, 0},
        {"NOCHIP", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        uint32_t record = 99;
        EXPECT_EQ(findChipName(c.name, record), c.found);
        EXPECT_EQ(record, c.found ? c.record : 99u) << "a miss must leave the output alone";
        EXPECT_EQ(lookupChipIndex(c.name), c.found ? c.record : 0u);
    }
}

TEST(ChipLookup, EveryListedNameFindsItsOwnEntry) {
    for (const ChipNameEntry& entry : kChipNames) {
        // Copy first so the match cannot rest on comparing the table's own pointer.
        const std::string name(entry.name);
        EXPECT_EQ(lookupChipIndex(name), entry.recordIndex) << name;
    }
}

TEST(ChipCatalogue, StartsAtTheDefaultsAndResetUndoesRunTimeChanges) {
    ChipCatalogue catalogue;
    ASSERT_EQ(catalogue.recordCount(), kChipRecordCount);
    uint8_t image[4] = {};
    ChipRecord& r = catalogue.record(0);
    r.versionByte2 = 7;
    r.revision = 1;
    r.layoutIndex = 1;
    r.layout = &kFlashLayouts[1];
    r.image = image;

    EXPECT_EQ(catalogue.record(0).layout, &kFlashLayouts[1]) << "changes stick until reset";
    EXPECT_EQ(chipRecordDefaults()[0].layout, &kFlashLayouts[0]) << "defaults untouched";

    catalogue.reset();
    const ChipRecord& after = catalogue.record(0);
    EXPECT_EQ(after.versionByte2, 0);
    EXPECT_EQ(after.revision, 0);
    EXPECT_EQ(after.layoutIndex, 0);
    EXPECT_EQ(after.layout, &kFlashLayouts[0]);
    EXPECT_EQ(after.image, nullptr);
}

TEST(ChipCatalogue, ResetRestoresNonZeroStartRevisions) {
    ChipCatalogue catalogue;
    catalogue.record(10).revision = 0;
    catalogue.reset();
    EXPECT_EQ(catalogue.record(10).revision, 2);
}

TEST(ChipCatalogue, InstancesDoNotShareRunTimeFields) {
    ChipCatalogue first;
    ChipCatalogue second;
    first.record(8).revision = 1;
    first.record(8).layout = &kFlashLayouts[11];
    EXPECT_EQ(second.record(8).revision, 0);
    EXPECT_EQ(second.record(8).layout, &kFlashLayouts[10]);
}

}  // namespace
}  // namespace kzisp
