// The embedded package: what an updater's resources put into the image and the start-up
// values, the family limits, and the early return that leaves everything at its default.
#include "image/embedded_package.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/chip_catalogue.h"

namespace kzisp {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes text(std::string_view t) {
    return encodeResourceText(t);
}

// A fixture image whose bytes show what a load wrote and what it left alone.
struct Loaded {
    FirmwareImage image;
    EmbeddedPackage package;
    explicit Loaded(const ResourceStore& store) {
        image.fill(0x5A);
        package = loadEmbeddedPackage(store, image);
    }
    bool untouched() const {
        for (uint8_t b : image.data)
            if (b != 0x5A) return false;
        return true;
    }
};

ResourceStore fullPackage(std::string_view chip, std::size_t imageSize) {
    ResourceStore store;
    store.set(kResourceImage, Bytes(imageSize, 0x11));
    store.set(kResourceChipName, text(chip));
    store.set(kResourcePassword, text("12345678"));
    store.set(kResourceVid, text("1234"));
    store.set(kResourcePid, text("ABCD"));
    store.set(kResourceSecurity, {0x02, 0xFF});
    store.set(kResourceSettings, {'P', 'K', 5, 6});
    return store;
}

TEST(EmbeddedPackage, AFullPackageFillsEveryValueAndTheImageFromOffsetZero) {
    const Loaded l(fullPackage("KZR3011x", 0x100));
    const EmbeddedPackage& p = l.package;
    EXPECT_TRUE(p.embeddedMode);
    EXPECT_EQ(p.refusal, EmbeddedRefusal::None);
    EXPECT_EQ(p.chipName, "KZR3011x");
    ASSERT_TRUE(p.chipIndex);
    EXPECT_EQ(*p.chipIndex, lookupChipIndex("KZR3011x"));
    EXPECT_EQ(p.imageSize, 0x100u);
    EXPECT_EQ(p.password, "12345678");
    EXPECT_EQ(p.vid, "1234");
    EXPECT_EQ(p.pid, "ABCD");
    EXPECT_EQ(p.codeSecurityLevel, 2);  // only the first byte counts
    EXPECT_EQ(p.settingsZip, (Bytes{'P', 'K', 5, 6}));
    EXPECT_EQ(l.image.data[0], 0x11);
    EXPECT_EQ(l.image.data[0xFF], 0x11);
    EXPECT_EQ(l.image.data[0x100], 0x5A);  // the rest keeps what it held
}

TEST(EmbeddedPackage, EachChipTakesItsLimitAndRefusesOneByteMore) {
    const struct {
        const char* chip;
        std::size_t limit;
    } cases[] = {{"KZM30220", 0x8400}, {"KZR3011x", 0x40000}, {"KZM32640", 0x3000}};
    for (const auto& c : cases) {
        ASSERT_EQ(embeddedImageLimit(kChipRecords.at(lookupChipIndex(c.chip))), c.limit);

        const Loaded atLimit(fullPackage(c.chip, c.limit));
        EXPECT_TRUE(atLimit.package.embeddedMode) << c.chip;
        EXPECT_EQ(atLimit.image.data[c.limit - 1], 0x11) << c.chip;

        // Past the limit nothing after the size test is taken: start-up values stay.
        const Loaded past(fullPackage(c.chip, c.limit + 1));
        EXPECT_FALSE(past.package.embeddedMode) << c.chip;
        EXPECT_EQ(past.package.refusal, EmbeddedRefusal::ImageTooLarge) << c.chip;
        EXPECT_EQ(past.package.chipName, c.chip);
        EXPECT_TRUE(past.untouched()) << c.chip;
        EXPECT_EQ(past.package.password, "53190724");
        EXPECT_EQ(past.package.vid, "5E1B");
        EXPECT_EQ(past.package.pid, "4537");
        EXPECT_EQ(past.package.codeSecurityLevel, 0);
        EXPECT_FALSE(past.package.settingsZip);
    }
    // No limit reaches past the image buffer, whatever a record says.
    for (const ChipRecord& record : kChipRecords) {
        EXPECT_LE(record.embeddedImageLimit, kFirmwareImageSize) << record.name;
        ChipRecord beyond = record;
        beyond.embeddedImageLimit = UINT32_MAX;
        EXPECT_EQ(embeddedImageLimit(beyond), kFirmwareImageSize);
    }
}

TEST(EmbeddedPackage, AnImageForAnUnknownChipIsRefusedButNoImageIsNoProblem) {
    ResourceStore store = fullPackage("KZR3011X", 16);  // wrong case: no such chip
    const Loaded refused(store);
    EXPECT_FALSE(refused.package.embeddedMode);
    EXPECT_EQ(refused.package.refusal, EmbeddedRefusal::UnknownChip);
    EXPECT_TRUE(refused.untouched());

    store = ResourceStore();
    store.set(kResourceChipName, text("NoSuchChip"));
    const Loaded noImage(store);
    EXPECT_TRUE(noImage.package.embeddedMode);
    EXPECT_FALSE(noImage.package.chipIndex);
    EXPECT_FALSE(noImage.package.imageSize);
}

TEST(EmbeddedPackage, MissingOrEmptyResourcesGiveTheDefaults) {
    const Loaded none{ResourceStore()};
    EXPECT_TRUE(none.package.embeddedMode);
    EXPECT_TRUE(none.untouched());
    EXPECT_EQ(none.package.chipName, "");
    EXPECT_EQ(none.package.password, "53190724");
    EXPECT_EQ(none.package.vid, "5E1B");
    EXPECT_EQ(none.package.pid, "4537");
    EXPECT_EQ(none.package.codeSecurityLevel, 0);
    EXPECT_FALSE(none.package.settingsZip);

    ResourceStore empty;
    for (uint32_t id : {kResourcePassword, kResourceVid, kResourcePid, kResourceSecurity})
        empty.set(id, {});
    empty.set(kResourceSettings, {});
    const Loaded e(empty);
    EXPECT_EQ(e.package.password, "53190724");
    EXPECT_EQ(e.package.vid, "5E1B");
    EXPECT_EQ(e.package.pid, "4537");
    EXPECT_EQ(e.package.codeSecurityLevel, 0);
    EXPECT_TRUE(e.package.settingsZip);  // present, if empty: the settings step decides

    ResourceStore seven;
    seven.set(kResourceSecurity, {0x07});  // no range is enforced here
    EXPECT_EQ(Loaded(seven).package.codeSecurityLevel, 7);
}

TEST(ResourceText, DecodesAsAZeroTerminated259CharacterBuffer) {
    const std::string long300(300, 'x');
    const std::string clef = "\xF0\x9D\x84\x9E";  // U+1D11E, a surrogate pair in UTF-16
    const std::string pairAtTheLimit = std::string(258, 'y') + clef;
    const struct {
        const char* what;
        Bytes bytes;
        std::string want;
    } cases[] = {
        {"ascii", text("KZM30220"), "KZM30220"},
        {"non-ascii", text("Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC"), "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC"},
        {"stops at a zero unit", {'A', 0, 0, 0, 'B', 0}, "A"},
        {"odd last byte is a unit", {'A', 0, 'B'}, "AB"},
        {"cut at 259", text(long300), std::string(259, 'x')},
        {"no pair split at the cut", text(pairAtTheLimit), std::string(258, 'y')},
        {"pair kept whole", text(std::string(257, 'y') + clef), std::string(257, 'y') + clef},
        {"lone surrogate",
         {0x00, 0xD8, 'A', 0},
         "\xEF\xBF\xBD"
         "A"},
        {"empty", {}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeResourceText(c.bytes), c.want) << c.what;
    EXPECT_EQ(encodeResourceText("\xFF"
                                 "A"),
              (Bytes{0xFD, 0xFF, 'A', 0}));
}

}  // namespace
}  // namespace kzisp
