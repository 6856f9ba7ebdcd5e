#include "catalogue/chip_catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kzisp {
namespace {

struct LookupCase {
    std::string_view name;
    bool found;
    uint32_t record;
};

class ChipLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(ChipLookup, FindsOnlyExactNames) {
    const LookupCase& c = GetParam();
    uint32_t record = 99;
    EXPECT_EQ(FindChipName(c.name, record), c.found);
    EXPECT_EQ(record, c.found ? c.record : 99u) << "a miss must leave the output alone";
    EXPECT_EQ(LookupChipIndex(c.name), c.found ? c.record : 0u);
}

using namespace std::string_view_literals;

INSTANTIATE_TEST_SUITE_P(
    Names, ChipLookup,
    ::testing::Values(LookupCase{"KZM30220", true, 0}, LookupCase{"KZM31100", true, 1},
                      LookupCase{"KZM325300", true, 6}, LookupCase{"KZR3055x", true, 9},
                      LookupCase{"KZR3055xB", true, 14}, LookupCase{"KZR31210", true, 18},
                      // Near misses: case, prefixes, extensions, padding, embedded NUL.
                      LookupCase{"kzr3055x", false, 0}, LookupCase{"KZR3055X", false, 0},
                      LookupCase{"KZR3055", false, 0}, LookupCase{"KZR3055xBB", false, 0},
                      LookupCase{"KZM31100 ", false, 0}, LookupCase{"KZM31100\0B"sv, false, 0},
                      LookupCase{"", false, 0}, LookupCase{"NOCHIP", false, 0}));

TEST(ChipLookup, EveryListedNameFindsItsOwnEntry) {
    for (const ChipNameEntry& entry : kChipNames) {
        // Copy first so the match cannot rest on comparing the table's own pointer.
        const std::string name(entry.name);
        EXPECT_EQ(LookupChipIndex(name), entry.recordIndex) << name;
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
    EXPECT_EQ(ChipRecordDefaults()[0].layout, &kFlashLayouts[0]) << "defaults untouched";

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
