// Every value of the programmer's chip tables against what the simulated chips say they are
// (typed in separately), and against the timing, device check and sequence facts typed in
// below. A wrong digit on either side shows up here by chip, field and both values.
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "catalogue/chip_catalogue.h"
#include "engine/device_check.h"
#include "engine/device_check_table.h"
#include "image/firmware_image.h"
#include "sim/sim_chip_facts.h"

namespace kzisp {
namespace {

// Reports "CHIP FIELD: catalogue X, chip Y" when the two differ.
template <typename A, typename B>
void expectSame(const std::string& where, const char* field, const A& catalogue, const B& chip) {
    // Bools are compared with ==, because std::cmp_equal does not accept bool.
    if constexpr (std::is_same_v<A, bool> || std::is_same_v<B, bool>) {
        if (catalogue == chip) return;
    } else if (std::cmp_equal(catalogue, chip)) {
        return;
    }
    std::ostringstream text;
    // Unary plus promotes byte-sized values such as uint8_t to int, so they print as hex numbers
    // rather than as characters.
    text << where << ' ' << field << ": catalogue " << std::hex << std::showbase << +catalogue
         << ", chip " << +chip;
    ADD_FAILURE() << text.str();
}

void expectSameText(const std::string& where, const char* field, const char* catalogue,
                    const char* chip) {
    // A null pointer becomes "(null)": two nulls match, and a null against a name is reported with
    // both sides readable.
    const std::string a = catalogue ? catalogue : "(null)";
    const std::string b = chip ? chip : "(null)";
    if (a != b) ADD_FAILURE() << where << ' ' << field << ": catalogue " << a << ", chip " << b;
}

TEST(CatalogueGolden, ChipNamesSelectTheChipsThatAnswerToThem) {
    // The expected list runs chip by chip, each chip's names in order, so kChipNames must list
    // names in that same order, not only pair them correctly.
    std::vector<std::pair<std::string, std::size_t>> expected;
    for (std::size_t chip = 0; chip < simChips().size(); ++chip) {
        for (const char* name : simChips()[chip].names) expected.emplace_back(name, chip);
    }
    // ASSERT stops the test on a size mismatch, so expected[i] below is always in range.
    ASSERT_EQ(kChipNames.size(), expected.size());
    for (std::size_t i = 0; i < kChipNames.size(); ++i) {
        const std::string where = "chip list entry " + std::to_string(i);
        expectSameText(where, "name", kChipNames[i].name, expected[i].first.c_str());
        // A name's record index must be the position of the simulated chip that carries the name.
        expectSame(where + " (" + expected[i].first + ")", "record", kChipNames[i].recordIndex,
                   expected[i].second);
    }
}

// Timing entries as the chips need them; entry 1 serves no chip today.
constexpr std::array<std::pair<int, int>, kChipTimingCount> kTimings{
    {{17, 1}, {50, 1}, {11, 1}, {30, 1}, {38, 1}, {11, 8}, {11, 2}}};

using Check = DeviceCheck;
using Seq = ProgrammingSequence;

// Which timing entry and device check each record names.
constexpr std::array<std::pair<int, DeviceCheck>, kChipRecordCount> kTimingAndCheck{{
    {0, Check::VersionEqualOrBlank},
    {2, Check::VersionEqualOrBlank},
    {3, Check::VersionEqual},
    {0, Check::VersionEqualOrBlank},
    {2, Check::VersionEqualOrBlank},
    {3, Check::VersionEqual},
    {4, Check::VersionEqualRefusingPid7509},
    {2, Check::VersionEqualOrBlank},
    {2, Check::VersionPrefix},
    {2, Check::SecurityGroup},
    {2, Check::SecurityGroup},
    {2, Check::SecurityGroup},
    {0, Check::VersionPrefixFromZeroProgress},
    {5, Check::SecurityGroup},
    {5, Check::SecurityGroup},
    {2, Check::VersionPrefix},
    {6, Check::VersionPrefixAtByteAddress},
    {5, Check::SecurityGroup},
    {5, Check::SecurityGroup},
}};

// Each timing entry is checked against the typed-in table, including entry 1, which no chip uses
// and so no chip check below reaches.
TEST(CatalogueGolden, TimingTable) {
    for (std::size_t i = 0; i < kChipTimingCount; ++i) {
        const std::string where = "timing entry " + std::to_string(i);
        expectSame(where, "erase step delay", kChipTimings[i].eraseStepDelay, kTimings[i].first);
        expectSame(where, "packet delay", kChipTimings[i].packetDelay, kTimings[i].second);
    }
}

TEST(CatalogueGolden, EveryRecordIsTheChipItDescribes) {
    const auto& records = kChipRecords;
    // Records and simulated chips are paired by position, so the counts must match before
    // indexing.
    ASSERT_EQ(records.size(), simChips().size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ChipRecord& r = records[i];
        const SimChipFacts& chip = simChips()[i];
        const std::string where = std::string("record ") + std::to_string(i) + " " + chip.chip;
        expectSameText(where, "name", r.name, chip.chip);
        // A record's id must equal its position in kChipRecords.
        expectSame(where, "id", r.id, i);
        // Only Word16-or-not is compared, as a bool on both sides.
        expectSame(where, "address unit", r.addressUnit == AddressUnit::Word16,
                   chip.addressUnit == SimAddressUnit::Word16);
        expectSame(where, "VID", r.vid, chip.bootVid);
        expectSame(where, "PID", r.pid, chip.bootPid);
        expectSame(where, "family byte", r.familyByte, chip.familyByte);
        expectSame(where, "chip byte", r.chipByte, chip.chipByte);
        // The catalogue's version byte 2 is pinned to 0 here rather than read from the chip.
        expectSame(where, "version byte 2", r.identityByte2, 0);
        expectSame(where, "revision", r.identityRevision, chip.revision);
        expectSame(where, "base layout", r.baseLayoutIndex, chip.firstMemory);
        expectSame(where, "report size", r.reportSize, chip.reportSize);
        expectSame(where, "timing index", r.timingIndex, kTimingAndCheck[i].first);
        // Enums are cast to int so expectSame can compare and print them.
        expectSame(where, "device check", static_cast<int>(r.deviceCheck),
                   static_cast<int>(kTimingAndCheck[i].second));
        // An out-of-range timing index is already reported above; this guard only keeps the lookup
        // from leaving the table.
        if (r.timingIndex >= 0 && static_cast<std::size_t>(r.timingIndex) < kChipTimingCount) {
            const ChipTiming& t = kChipTimings[static_cast<std::size_t>(r.timingIndex)];
            expectSame(where, "erase step delay", t.eraseStepDelay, chip.eraseStepMs);
            expectSame(where, "packet delay", t.packetDelay, chip.packetMs);
        }
        // First maps to FirstSet and Second to SecondSet; any other simulated command set maps to
        // FirstSetLongForms.
        const auto commands = chip.commandSet == SimCommandSet::First ? BootLoaderCommands::FirstSet
                              : chip.commandSet == SimCommandSet::Second
                                  ? BootLoaderCommands::SecondSet
                                  : BootLoaderCommands::FirstSetLongForms;
        expectSame(where, "command set", static_cast<int>(r.commands), static_cast<int>(commands));
        // The data phase leaves the boot loader's reserved bytes alone.
        const uint32_t dataStart = chip.addressUnit == SimAddressUnit::Word16
                                       ? chip.reservedBytes / 2u
                                       : chip.reservedBytes;
        // Word16 chips count in words: for example 0x800 reserved bytes give a data start of
        // 0x400, while a byte-addressed chip starts at 0x800.
        expectSame(where, "data start address", r.dataStartAddress, dataStart);
        expectSame(where, "boot request last byte", r.bootRequestLastByte,
                   chip.bootRequestLastByte);
        expectSame(where, "blank fill", r.blankFill, chip.erasedValue);
        // A record writes a security group exactly when its simulated chip uses the Family64
        // command set.
        expectSame(where, "security group", r.family64.securityWrite != SecurityWrite::None,
                   chip.commandSet == SimCommandSet::Family64);
        // Checked one way only: a record with a template rewrite needs a chip whose code option is
        // Page16; a Page16 chip without one passes.
        if (r.templatePageRewrite != nullptr)
            expectSame(where, "code option page", chip.codeOption == SimCodeOption::Page16, true);
        // What the image and engine functions make of them.
        expectSame(where, "blank fill value", blankFillValue(r.id), chip.erasedValue);
        // The boot request is built with an empty string and compared byte for byte with what the
        // simulated chip expects.
        expectSame(where, "boot request", bootRequestBytes(r, "") == simBootRequest(chip), true);
    }
}

// How the 64-byte family's chips differ: erase first, wait after Enable Program, when the
// security group is written, and the security word of level 0.
TEST(CatalogueGolden, Family64Traits) {
    using W = SecurityWrite;
    // The four Family64Traits fields one record should have.
    struct Expected {
        bool erases;
        int settleMs;
        SecurityWrite write;
        uint16_t openWord;
    };
    // Records outside the family: no erase, no settle, no security write, open word 0.
    constexpr Expected kNone{false, 0, W::None, 0};
    // Chips that erase before programming, write the security group after it, and use 0xFFFF as
    // the open word.
    constexpr Expected kErases{true, 0, W::AfterProgramming, 0xFFFF};
    // Indexed by record: the array must hold exactly kChipRecordCount entries in record order.
    constexpr Expected kExpected[kChipRecordCount] = {
        kNone,
        kNone,
        kNone,
        kNone,
        kNone,
        kNone,
        kNone,
        kNone,
        kNone,
        kErases,
        kErases,
        kErases,
        kNone,
        {false, 20, W::AfterProgrammingUnlessSecured, 0x0000},  // 13 KZR30990
        {false, 20, W::BeforeProgramming, 0x0000},              // 14 KZR30660B
        kNone,
        kNone,
        kErases,
        kErases,
    };
    // Every record is checked, so a stray trait on a record outside the family also fails.
    for (std::size_t i = 0; i < kChipRecordCount; ++i) {
        const Family64Traits& t = kChipRecords[i].family64;
        const std::string where = "record " + std::to_string(i);
        expectSame(where, "erases before programming", t.erasesBeforeProgramming,
                   kExpected[i].erases);
        expectSame(where, "program settle", t.programSettleMs, kExpected[i].settleMs);
        expectSame(where, "security write", static_cast<int>(t.securityWrite),
                   static_cast<int>(kExpected[i].write));
        expectSame(where, "open security word", t.openSecurityWord, kExpected[i].openWord);
    }
}

// The two chips that rewrite their code option page from the program's template, and how.
TEST(CatalogueGolden, TemplatePageRewrites) {
    // The byte fields hold the values OR'ed into chip and image bytes at offsets 11 and 14.
    struct Expected {
        uint32_t record;
        bool erasesMainFlash, rewritesWholePage;
        uint8_t chipOr11, imageOr11, imageOr14, chipOr14;
    };
    // Only records 8 and 15 rewrite the page; every other record must have no rewrite.
    constexpr Expected kExpected[] = {
        {8, true, true, 0xFE, 0x01, 0x70, 0x1F},
        {15, false, false, 0x84, 0x7B, 0xF0, 0x0F},
    };
    // Every record is checked, so a rewrite attached to an unlisted record is caught.
    for (std::size_t i = 0; i < kChipRecordCount; ++i) {
        const TemplatePageRewrite* r = kChipRecords[i].templatePageRewrite;
        const Expected* e = nullptr;
        for (const Expected& candidate : kExpected) {
            if (candidate.record == i) e = &candidate;
        }
        const std::string where = "record " + std::to_string(i);
        // Presence is compared both ways: a missing rewrite or an extra one both fail here.
        expectSame(where, "template page rewrite", r != nullptr, e != nullptr);
        // After a presence mismatch there is nothing to compare field by field.
        if (r == nullptr || e == nullptr) continue;
        expectSame(where, "erases main flash", r->erasesMainFlash, e->erasesMainFlash);
        expectSame(where, "rewrites whole page", r->rewritesWholePage, e->rewritesWholePage);
        expectSame(where, "chip | 11", r->chipOr11, e->chipOr11);
        expectSame(where, "image | 11", r->imageOr11, e->imageOr11);
        expectSame(where, "image | 14", r->imageOr14, e->imageOr14);
        expectSame(where, "chip | 14", r->chipOr14, e->chipOr14);
    }
}

// Layouts and simulated memories are paired by position, like records and chips above.
TEST(CatalogueGolden, EveryLayoutIsTheMemoryOfItsChip) {
    ASSERT_EQ(kFlashLayouts.size(), simMemories().size());
    for (std::size_t i = 0; i < kFlashLayouts.size(); ++i) {
        const FlashLayout& l = kFlashLayouts[i];
        const SimMemoryFacts& m = simMemories()[i];
        const std::string where = std::string("layout ") + std::to_string(i) + " " + m.chip;
        expectSameText(where, "name", l.name, m.chip);
        expectSame(where, "index", l.index, i);
        expectSame(where, "version address", l.versionAddress, m.versionAddress);
        expectSame(where, "image length", l.imageLength, m.size);
        expectSame(where, "checksum length", l.checksumLength, m.checksumLength);
        expectSame(where, "code option address", l.codeOptionAddress, m.codeOptionAddress);
        expectSame(where, "security mask", l.securityMask, m.securityMask);
        expectSame(where, "erase-wait factor", l.eraseWaitFactor, m.eraseWaitFactor);
        expectSame(where, "X'tal mask", l.xtalMask, m.xtalMask);
        expectSame(where, "blank checksum", l.blankChecksum, m.blankChecksum);
        expectSame(where, "erase count", l.eraseCount, m.eraseCount);
        expectSame(where, "packet count", l.packetCount, m.packetCount);
        // Every layout's erase address is pinned to 0.
        expectSame(where, "erase address", l.eraseAddress, 0);
    }
}

TEST(CatalogueGolden, DeviceCheckTable) {
    using V = VersionRule;
    // The VersionCheckSpec each version-reading device check should map to.
    struct Expected {
        DeviceCheck check;
        VersionRule rule;
        bool versionAtByteAddress, progressFirst, refusesForeignPid7509;
    };
    constexpr Expected kExpected[] = {
        {Check::VersionEqualOrBlank, V::EqualOrBlank, false, false, false},
        {Check::VersionEqual, V::Equal, false, false, false},
        {Check::VersionEqualRefusingPid7509, V::Equal, false, false, true},
        {Check::VersionPrefix, V::Prefix, false, false, false},
        {Check::VersionPrefixFromZeroProgress, V::Prefix, false, true, false},
        {Check::VersionPrefixAtByteAddress, V::Prefix, true, false, false},
    };
    for (const Expected& e : kExpected) {
        const std::string where = "device check " + std::to_string(static_cast<int>(e.check));
        // ASSERT_NE stops the test before a null spec would be dereferenced.
        const VersionCheckSpec* s = versionCheckOf(e.check);
        ASSERT_NE(s, nullptr) << where;
        expectSame(where, "version rule", static_cast<int>(s->rule), static_cast<int>(e.rule));
        expectSame(where, "version at a byte address", s->versionAtByteAddress,
                   e.versionAtByteAddress);
        expectSame(where, "progress first", s->progressFirst, e.progressFirst);
        expectSame(where, "VID/PID guard", s->refusesForeignPid7509, e.refusesForeignPid7509);
    }
    // The 64-byte family's check reads no image version; it has a path of its own.
    EXPECT_EQ(versionCheckOf(Check::SecurityGroup), nullptr);
    // SecurityGroup has no version spec, yet it must still count as a known check.
    EXPECT_TRUE(isKnownDeviceCheck(Check::SecurityGroup));
}

// The sequence each record runs, by revision, when the image's version equals the chip's and
// otherwise; anything not listed is not supported.
TEST(CatalogueGolden, SequenceByRevision) {
    // Expected sequences for one record and revision; pairs not listed must give None on both
    // sides.
    struct Expected {
        uint32_t record;
        uint8_t revision;
        ProgrammingSequence whenEqual, otherwise;
    };
    constexpr Seq kNone = Seq::None;
    constexpr Expected kExpected[] = {
        {0, 0, Seq::EraseWriteVerifyWithXtalCheck, Seq::EraseWriteVerifyWithXtalCheck},
        {0, 1, Seq::EraseWriteVerifyWithXtalCheck, kNone},
        {1, 0, Seq::EraseWriteVerify, Seq::EraseWriteVerify},
        {1, 1, Seq::EraseWriteVerifyWithoutEncryption, kNone},
        {2, 0, Seq::EraseWriteVerifyWithXtalCheck, Seq::EraseWriteVerifyWithXtalCheck},
        {3, 0, Seq::EraseWriteVerifyWithXtalCheck, Seq::EraseWriteVerifyWithXtalCheck},
        {4, 0, Seq::EraseWriteVerifyWithoutEncryption, Seq::EraseWriteVerify},
        {5, 0, Seq::EraseWriteVerifyWithXtalCheck, Seq::EraseWriteVerifyWithXtalCheck},
        {6, 0, Seq::EraseWriteVerifyWithXtalCheck, Seq::EraseWriteVerifyWithXtalCheck},
        {7, 0, Seq::EraseWriteVerifyWithoutEncryption, Seq::EraseWriteVerify},
        {8, 0, Seq::EraseWriteVerifyKeepingCodeOption, Seq::EraseWriteVerifyKeepingCodeOption},
        {8, 1, Seq::TemplatePageRewrite, Seq::TemplatePageRewrite},
        {9, 0, Seq::Family64, Seq::Family64},
        {10, 0, Seq::Family64, Seq::Family64},
        {11, 0, Seq::Family64, Seq::Family64},
        {12, 0, Seq::ImagePageRewrite, Seq::ImagePageRewrite},
        {13, 0, Seq::Family64, Seq::Family64},
        {14, 0, Seq::Family64, Seq::Family64},
        {15, 0, Seq::TemplatePageRewrite, Seq::TemplatePageRewrite},
        {16, 0, Seq::CodeOptionBlock, Seq::CodeOptionBlock},
        {17, 0, Seq::Family64, Seq::Family64},
        {18, 0, Seq::Family64, Seq::Family64},
    };
    for (uint32_t record = 0; record < kChipRecordCount; ++record) {
        // Revisions 2 and 255 probe past every listed revision; 255 is the largest a uint8_t can
        // hold.
        for (const uint8_t revision : {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{255}}) {
            // Both stay None unless a listed entry matches the record and revision.
            ProgrammingSequence equal = kNone;
            ProgrammingSequence otherwise = kNone;
            for (const Expected& e : kExpected) {
                if (e.record != record || e.revision != revision) continue;
                equal = e.whenEqual;
                otherwise = e.otherwise;
            }
            const ChipRecord& r = kChipRecords[record];
            const std::string where =
                "record " + std::to_string(record) + " revision " + std::to_string(revision);
            // For example, record 0 at revision 1 must give the Xtal-check sequence when versions
            // are equal and None otherwise; at revision 2 it must give None for both.
            const SequenceChoice chosen = revisionPlan(r, revision).sequences;
            expectSame(where, "when equal", static_cast<int>(chosen.whenEqual),
                       static_cast<int>(equal));
            expectSame(where, "otherwise", static_cast<int>(chosen.otherwise),
                       static_cast<int>(otherwise));
        }
    }
    // Every sequence a record names has a function that runs it.
    for (const Expected& e : kExpected) {
        // Only the whenEqual sequence of each listed entry is checked for a runner here.
        expectSame("sequence " + std::to_string(static_cast<int>(e.whenEqual)), "function",
                   sequenceFunction(e.whenEqual) != nullptr, true);
    }
}

}  // namespace
}  // namespace kzisp
