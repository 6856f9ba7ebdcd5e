#include "catalogue/chip_catalogue.h"

#include <gtest/gtest.h>

#include <array>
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

// The properties that replaced the family number must decide, for every record, what the
// number did: the file format, the address unit, the rolling code's unit and blank value,
// and the embedded image limit.
TEST(ChipRecords, NamedPropertiesGiveWhatTheFamilyNumberDid) {
    constexpr std::array<int, kChipRecordCount> kFamilies{0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
                                                          1, 1, 0, 1, 1, 0, 2, 1, 1};
    constexpr RollingCodeUnit kUnits[] = {RollingCodeUnit::Word16, RollingCodeUnit::Word32,
                                          RollingCodeUnit::Byte};
    constexpr uint32_t kLimits[] = {0x8400, 0x40000, 0x3000};
    for (std::size_t i = 0; i < kChipRecordCount; ++i) {
        const ChipRecord& r = kChipRecords[i];
        const auto family = static_cast<std::size_t>(kFamilies[i]);
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.familyNumber, kFamilies[i]);
        EXPECT_EQ(r.firmwareFormat, family == 0 ? FirmwareFormat::Qfw : FirmwareFormat::HexOrBin);
        EXPECT_EQ(r.addressUnit, family == 0 ? AddressUnit::Word16 : AddressUnit::Byte);
        EXPECT_EQ(r.rollingCodeUnit, kUnits[family]);
        const uint8_t blank = family == 0 ? 0x00 : family == 1 ? r.blankFill : 0xFF;
        EXPECT_EQ(r.rollingCodeBlank, blank);
        EXPECT_EQ(r.embeddedImageLimit, kLimits[family]);
    }
}

TEST(ChipRecords, RevisionPlanStopsAtTheEndOfEitherTable) {
    const ChipRecord& kzm30220 = kChipRecords[lookupChipIndex("KZM30220")];  // layouts 0, 1
    const RevisionPlan second = revisionPlan(kzm30220, 1);
    EXPECT_EQ(second.layout, &kFlashLayouts[1]);
    EXPECT_EQ(second.sequences.whenEqual, kzm30220.sequenceByRevision[1].whenEqual);
    EXPECT_EQ(second.sequences.otherwise, kzm30220.sequenceByRevision[1].otherwise);
    // A layout, but a revision the record has no sequence for.
    const RevisionPlan third = revisionPlan(kzm30220, 2);
    EXPECT_EQ(third.layout, &kFlashLayouts[2]);
    EXPECT_EQ(third.sequences.whenEqual, ProgrammingSequence::None);
    EXPECT_EQ(third.sequences.otherwise, ProgrammingSequence::None);
    EXPECT_EQ(revisionPlan(kzm30220, 255).layout, nullptr);
    // Base layout 18 + 4 is past the last layout, 21.
    EXPECT_EQ(revisionPlan(kChipRecords[lookupChipIndex("KZM30880F")], 3).layout,
              &kFlashLayouts[21]);
    EXPECT_EQ(revisionPlan(kChipRecords[lookupChipIndex("KZM30880F")], 4).layout, nullptr);
}

}  // namespace
}  // namespace kzisp
