// Walks the catalogue's cross-references: a mistyped index or identity byte shows up
// here as a broken link, not as a device that refuses its firmware.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "catalogue/chip_catalogue.h"

namespace kzisp {
namespace {

const auto& records() {
    return kChipRecords;
}

// Which device check each record names and which revisions it programs.
struct CheckUse {
    DeviceCheck check;
    uint32_t record;
    std::vector<uint8_t> revisions;
};

using Check = DeviceCheck;

const std::vector<CheckUse> kCheckUses{
    {Check::VersionEqualOrBlank, 0, {0, 1}},
    {Check::VersionEqualOrBlank, 1, {0, 1}},
    {Check::VersionEqual, 2, {0}},
    {Check::VersionEqualOrBlank, 3, {0}},
    {Check::VersionEqualOrBlank, 4, {0}},
    {Check::VersionEqual, 5, {0}},
    {Check::VersionEqualRefusingPid7509, 6, {0}},
    {Check::VersionEqualOrBlank, 7, {0}},
    {Check::VersionPrefix, 8, {0, 1}},
    {Check::VersionPrefix, 15, {0}},
    {Check::SecurityGroup, 9, {0}},
    {Check::SecurityGroup, 10, {0}},
    {Check::SecurityGroup, 11, {0}},
    {Check::SecurityGroup, 13, {0}},
    {Check::SecurityGroup, 14, {0}},
    {Check::SecurityGroup, 17, {0}},
    {Check::SecurityGroup, 18, {0}},
    {Check::VersionPrefixFromZeroProgress, 12, {0}},
    {Check::VersionPrefixAtByteAddress, 16, {0}},
};

// The 64-byte family picks its layout by version byte 2 (which it insists is 0); the others
// by the revision the device reports.
std::size_t layoutIndexFor(const ChipRecord& record, uint8_t selector) {
    return std::size_t{record.baseLayoutIndex} + selector;
}

TEST(ChipTables, RecordIdsAndStartValuesAreConsistent) {
    for (std::size_t i = 0; i < records().size(); ++i) {
        const ChipRecord& r = records()[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.id, i);
        EXPECT_EQ(r.vid, 0x5E1B);
        EXPECT_GE(r.familyNumber, 0);
        EXPECT_LE(r.familyNumber, 2);
        EXPECT_TRUE(r.reportSize == 8 || r.reportSize == 64) << r.reportSize;
        EXPECT_GE(static_cast<int>(r.deviceCheck), static_cast<int>(Check::VersionEqualOrBlank));
        EXPECT_LE(static_cast<int>(r.deviceCheck), static_cast<int>(Check::SecurityGroup));
        ASSERT_LT(r.baseLayoutIndex, kFlashLayoutCount);
        ASSERT_GE(r.timingIndex, 0);
        ASSERT_LT(static_cast<std::size_t>(r.timingIndex), kChipTimingCount);
        EXPECT_EQ(r.identityByte2, 0);
    }
}

TEST(ChipTables, LayoutIndexFieldsMatchPositions) {
    for (std::size_t i = 0; i < kFlashLayouts.size(); ++i) {
        EXPECT_EQ(kFlashLayouts[i].index, i);
        EXPECT_EQ(kFlashLayouts[i].eraseAddress, 0) << i;
    }
}

TEST(ChipTables, DeviceChecksAndSequencesMatchTheRecords) {
    std::set<uint32_t> served;
    for (const CheckUse& use : kCheckUses) {
        ASSERT_LT(use.record, kChipRecordCount);
        const ChipRecord& r = records()[use.record];
        EXPECT_EQ(r.deviceCheck, use.check) << "record " << use.record;
        EXPECT_TRUE(served.insert(use.record).second) << "record " << use.record << " twice";
        // A sequence for exactly the revisions the record programs.
        for (uint8_t revision = 0; revision < r.sequenceByRevision.size(); ++revision) {
            const bool listed = std::find(use.revisions.begin(), use.revisions.end(), revision) !=
                                use.revisions.end();
            EXPECT_EQ(r.sequenceByRevision[revision].whenEqual != ProgrammingSequence::None, listed)
                << "record " << use.record << " revision " << int{revision};
        }
    }
    EXPECT_EQ(served.size(), kChipRecordCount);
}

TEST(ChipTables, EverySupportedRevisionSelectsALayoutInsideTheTable) {
    std::set<std::size_t> reached;
    for (const CheckUse& use : kCheckUses) {
        const ChipRecord& r = records()[use.record];
        for (const uint8_t revision : use.revisions) {
            const std::size_t index = layoutIndexFor(r, revision);
            ASSERT_LT(index, kFlashLayoutCount) << r.name << " revision " << int{revision};
            EXPECT_EQ(revisionPlan(r, revision).layout, &kFlashLayouts[index]);
            reached.insert(index);
            // A layout carries the name of its record's chip; the KZM324200 alone borrows the
            // layout of the chip it is sold as.
            if (use.record != 6) {
                EXPECT_STREQ(kFlashLayouts[index].name, r.name);
            }
        }
    }
    EXPECT_EQ(reached.size(), kFlashLayoutCount) << "a layout no record can select";
    EXPECT_STREQ(kFlashLayouts[records()[6].baseLayoutIndex].name, "KZM325300");
}

TEST(ChipTables, NamesAreUniqueAndReachEveryRecord) {
    std::set<std::string> names;
    std::vector<std::vector<std::string>> namesOf(kChipRecordCount);
    for (const ChipNameEntry& entry : kChipNames) {
        ASSERT_NE(entry.name, nullptr);
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name << " listed twice";
        ASSERT_LT(entry.recordIndex, kChipRecordCount) << entry.name;
        namesOf[entry.recordIndex].push_back(entry.name);
    }
    for (std::size_t i = 0; i < kChipRecordCount; ++i) {
        EXPECT_FALSE(namesOf[i].empty()) << "record " << i << " has no name";
    }
    EXPECT_THAT(namesOf[6], ::testing::ElementsAre("KZM325300"));
}

TEST(ChipTables, ThirtyTwoBitFamilyRecordsShareOneBootLoader) {
    const char* const names[] = {"KZR3055x", "KZR3033x", "KZR3011x"};
    const uint8_t revisions[] = {3, 2, 1};
    const uint8_t layouts[] = {12, 13, 14};
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(names[k]);
        const uint32_t index = lookupChipIndex(names[k]);
        EXPECT_EQ(index, 9 + k);
        const ChipRecord& r = records()[index];
        EXPECT_EQ(r.pid, 0x7900);
        EXPECT_EQ(r.familyByte, 0x20);
        EXPECT_EQ(r.chipByte, 0x01);
        EXPECT_EQ(r.identityRevision, revisions[k]);
        EXPECT_EQ(r.baseLayoutIndex, layouts[k]);
    }
}

TEST(ChipTables, PinnedFactsTheEngineDependsOn) {
    // QFW firmware yet 64-byte reports: the report length is a property of its own.
    EXPECT_EQ(records()[12].firmwareFormat, FirmwareFormat::Qfw);
    EXPECT_EQ(records()[12].reportSize, 64);
    // PIDs are shared, so the record must always be chosen by name.
    EXPECT_EQ(records()[2].pid, records()[5].pid);
    EXPECT_EQ(records()[4].pid, records()[7].pid);
    for (const ChipRecord& r : records()) EXPECT_NE(r.timingIndex, 1) << r.name;
}

}  // namespace
}  // namespace kzisp
