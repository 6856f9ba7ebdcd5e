/*
 * Checks how package UI settings are read from a UTF-16 INI file. The fixture writes a
 * [UISettings] section into a temporary package folder and passes that folder and file to
 * loadUiSettings; each test then queries the result through its text, number and derived
 * accessors. The cases cover what absent keys and a missing file read as, how numbers are taken
 * from leading text and narrowed, and how CloseSetting maps to closing after success or failure.
 * They also cover how texts lose quotes and are cut, and how skin bitmaps in the image folder are
 * found regardless of case.
 */
#include "settings/ui_settings.h"

#include <gtest/gtest.h>

#include "package_test_folder.h"

namespace kzisp::test {
namespace {

class UiSettingsTest : public PackageTestFolder {
  protected:
    // Every call overwrites UISettings.ini in the same folder, so each load sees only the body
    // given. The section header is added here, so callers pass key lines alone.
    UiSettings load(const std::string& body) {
        writeBytes(base() / "UISettings.ini", utf16Ini("[UISettings]\n" + body));
        // The folder is passed along with the file because skin bitmaps are looked up under its
        // image subfolder.
        return loadUiSettings(base(), base() / "UISettings.ini");
    }
};

TEST_F(UiSettingsTest, ATypicalPackageReadsAsWritten) {
    const UiSettings s = load(
        "ISPTitle=Gadget Update\nISPMSGFontColorR=215\nISPMSGFontColorG=215\n"
        "ISPMSGFontColorB=215\nISPMSGFontColorSize=20\nShowMessageBox=0\nDeviceChangeCheck=1\n"
        "ProgramOneTime=1\nCurVersion=0x0109\nCheckBootLoaderID=1\n"
        "CheckDeviceCmd=AA55A55AFF0033CC\nISPSuccessMSG=Done\n");
    EXPECT_EQ(s.textOf(UiKey::ISPTitle), "Gadget Update");
    EXPECT_EQ(s.textOf(UiKey::ISPSuccessMSG), "Done");
    EXPECT_EQ(s.textOf(UiKey::CheckDeviceCmd), "AA55A55AFF0033CC");
    // Three separate keys, R, G and B, make up the one colour compared here.
    EXPECT_EQ(s.messageColor(), (Rgb{215, 215, 215}));
    EXPECT_EQ(s.messageFontHeight(), 20);
    EXPECT_TRUE(s.deviceChangeCheck());
    EXPECT_TRUE(s.programOneTime());
    EXPECT_TRUE(s.checkBootLoaderId());
    EXPECT_FALSE(s.showMessageBox());
    // 0x0109 is read as hexadecimal: 1 × 256 + 9 = 265.
    EXPECT_EQ(s.curVersion(), 265);
    EXPECT_TRUE(s.isPresent(UiKey::ShowMessageBox));
    // Keys left out read as empty or 0, replacing the start-up values.
    EXPECT_FALSE(s.isPresent(UiKey::ISPStartMSG));
    EXPECT_EQ(s.textOf(UiKey::ISPStartMSG), "");
    EXPECT_EQ(startupUiSettings().textOf(UiKey::ISPStartMSG), "Start program");
    // Only what a package gave decides the skin.
    EXPECT_TRUE(s.fromPackage);
    EXPECT_FALSE(startupUiSettings().fromPackage);
}

TEST_F(UiSettingsTest, AMissingFileReadsAsEveryKeyAbsent) {
    // No file is written first, yet the load still returns settings, with every key reading as
    // absent.
    const UiSettings s = loadUiSettings(base(), base() / "UISettings.ini");
    // Walks the whole key table, so any key listed there is covered without naming it in the test.
    for (const UiKeyInfo& info : uiKeyTable()) {
        EXPECT_FALSE(s.isPresent(info.key)) << info.name;
        EXPECT_EQ(s.textOf(info.key), "") << info.name;
        EXPECT_EQ(s.numberOf(info.key), 0) << info.name;
    }
    EXPECT_FALSE(s.checkBootLoaderId());
    EXPECT_EQ(s.curVersion(), 0);
    EXPECT_TRUE(s.fromPackage);  // a package without its file still decides the look
}

TEST_F(UiSettingsTest, DerivedValues) {
    struct Case {
        const char* line;
        int64_t version;
        bool acPower;
        Rgb colour;
    };
    // Each case loads a single line, so the two accessors it does not touch keep their absent
    // values (0, false, black). Worked narrowings: -1 taken as an unsigned 32-bit value is
    // 0xFFFFFFFF, and 0x100000109 keeps its low 32 bits, 0x109 = 265. Colour channels keep the low
    // 8 bits, so 300 becomes 44, -1 becomes 255 and 256 becomes 0. ACPowerCheck is on for 1 and
    // for 4294967297 (2^32 + 1, which is 1 after the same 32-bit cut), but not for 2 or -1.
    const Case cases[] = {
        {"CurVersion=0x0109", 265, false, {}},
        {"CurVersion=265", 265, false, {}},
        {"CurVersion=junk", 0, false, {}},
        // The leading number, as the text conversion takes it; "0X" is hexadecimal there.
        {"CurVersion=0x0109 (v1.09)", 265, false, {}},
        {"CurVersion=0X0109", 265, false, {}},
        {"CurVersion=265 (v1.09)", 265, false, {}},
        {"CurVersion='0x0109'", 265, false, {}},
        {"CurVersion=v1.09", 0, false, {}},
        // Compared unsigned with the device's version: no device is at or above it.
        {"CurVersion=-1", 0xFFFFFFFF, false, {}},
        {"CurVersion=0x100000109", 265, false, {}},
        {"ACPowerCheck=1", 0, true, {}},
        {"ACPowerCheck=2", 0, false, {}},
        {"ACPowerCheck=-1", 0, false, {}},
        {"ISPMSGFontColorR=300", 0, false, {44, 0, 0}},
        {"ISPMSGFontColorG=-1", 0, false, {0, 255, 0}},
        {"ISPMSGFontColorB=256", 0, false, {0, 0, 0}},
        // Number keys as the profile number reader takes them.
        {"ISPMSGFontColorB=0x10", 0, false, {0, 0, 16}},
        {"ISPMSGFontColorR='215'", 0, false, {215, 0, 0}},
        {"ISPMSGFontColorG=0xD7 (light)", 0, false, {0, 215, 0}},
        {"ACPowerCheck=0x1", 0, true, {}},
        {"ACPowerCheck=\"1\"", 0, true, {}},
        {"ACPowerCheck=4294967297", 0, true, {}},
    };
    for (const Case& c : cases) {
        const UiSettings s = load(std::string(c.line) + "\n");
        EXPECT_EQ(s.curVersion(), c.version) << c.line;
        EXPECT_EQ(s.acPowerCheck(), c.acPower) << c.line;
        EXPECT_EQ(s.messageColor(), c.colour) << c.line;
    }
}

TEST_F(UiSettingsTest, CloseSettingDecidesWhenTheProgramCloses) {
    // CloseSetting 0 closes after either outcome, 1 only after success and 2 only after failure. 3
    // and -1 keep the program open either way.
    const struct {
        int setting;
        bool afterSuccess;
        bool afterFailure;
    } cases[] = {
        {0, true, true}, {1, true, false}, {2, false, true}, {3, false, false}, {-1, false, false}};
    for (const auto& c : cases) {
        const UiSettings s = load("CloseSetting=" + std::to_string(c.setting) + "\n");
        EXPECT_EQ(s.closesAfter(true), c.afterSuccess) << c.setting;
        EXPECT_EQ(s.closesAfter(false), c.afterFailure) << c.setting;
    }
}

// Only a pair of like quotes at both ends is removed, and only once. "'Done'" keeps its inner
// single quotes, while 'Failed" has unlike ends and keeps both.
TEST_F(UiSettingsTest, TextsLoseOnePairOfQuotesOfEitherKind) {
    const UiSettings s = load(
        "ISPTitle='Firmware Update'\nISPSuccessMSG=\"'Done'\"\nISPFailMSG='Failed\"\n"
        "CheckDeviceCmd='AA55A55AFF0033CC'\n");
    EXPECT_EQ(s.textOf(UiKey::ISPTitle), "Firmware Update");
    EXPECT_EQ(s.textOf(UiKey::ISPSuccessMSG), "'Done'");
    EXPECT_EQ(s.textOf(UiKey::ISPFailMSG), "'Failed\"");
    EXPECT_EQ(s.textOf(UiKey::CheckDeviceCmd), "AA55A55AFF0033CC");
}

TEST_F(UiSettingsTest, TextsAreCutAt259Characters) {
    const UiSettings s = load("ISPFailMSG=" + std::string(300, 'x') + "\n");
    EXPECT_EQ(s.textOf(UiKey::ISPFailMSG), std::string(259, 'x'));
}

TEST_F(UiSettingsTest, SkinBitmapsAreFoundWithoutRegardToCase) {
    writeText(base() / "image" / "background.BMP", "b");
    writeText(base() / "image" / "START.bmp", "s");
    fs::create_directories(base() / "image" / "Exit.bmp");  // a folder is no bitmap
    // An empty body still yields skin entries, since they come from files in the image folder
    // rather than from keys.
    const UiSettings s = load("");
    const auto& skin = s.skin;
    EXPECT_TRUE(skin[0].found);
    EXPECT_EQ(skin[0].path, base() / "image" / "background.BMP");
    EXPECT_TRUE(skin[1].found);
    EXPECT_EQ(skin[1].path, base() / "image" / "START.bmp");
    // Faces from index 2 on have no file, yet each still carries the path it would have in the
    // image folder, spelled with its table file name.
    for (std::size_t i = 2; i < kSkinFaceCount; ++i) {
        EXPECT_FALSE(skin[i].found) << skin[i].fileName;
        EXPECT_EQ(skin[i].path, base() / "image" / skin[i].fileName);
    }
}

}  // namespace
}  // namespace kzisp::test
