/*
 * Tests the special-device settings. readSpecialDevices turns the [SpecialPID] sections of
 * UISettings.ini into a SpecialDeviceList. Each entry's FWName is resolved by specialFirmwarePath
 * to a file under the settings folder's FWFiles. loadSpecialDeviceFirmware then loads QFW or HEX
 * data into a FirmwareImage and reports a SpecialFirmwareLoad. Messages go to a
 * RecordingMessageSink, whose shown list keeps each text and title, so the tests pin the exact
 * wording.
 */
#include "settings/special_devices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "recording_message_sink.h"

namespace kzisp {
namespace {

using test::RecordingMessageSink;
using test::ScratchFolder;
using test::ShownMessage;

// Reading problems and the HEX format error are shown under this title, while QFW load failures
// and the ambiguous-name refusal use "Error".
constexpr std::string_view kTitle = "Updater";

SpecialDeviceList readList(std::string_view ini, RecordingMessageSink& sink) {
    // The settings folder "/pkg/Settings" need not exist. The firmware paths built from it are
    // still checked, as in "/pkg/Settings/FWFiles/app.hex".
    return readSpecialDevices("/pkg/Settings", IniFile::parse(ini), sink, kTitle);
}

TEST(ReadSpecialDevices, WrongCodeSecurityNamesItsDeviceAndIsLeftOut) {
    RecordingMessageSink sink;
    // Entry 0 has CodeSecurity=3 and is dropped with a message. Entry 1 is still read even though
    // its section and key names are lowercase.
    const SpecialDeviceList list = readList(
        "[SpecialPID]\nCount=2\n"
        "[SpecialPID0]\nVID=0x1234\nPID=4660\nCodeSecurity=3\n"
        "[specialpid1]\nvid=0x0C45\nPID=0x7401\nChipName=KZR3011x\nFWName=app.hex\n"
        "FWType=HEX\nCodeSecurity=2\n",
        sink);
    EXPECT_EQ(
        sink.shown,
        (std::vector<ShownMessage>{{"The code security setting of special VID 0x1234, PID 4660 "
                                    "is wrong.",
                                    std::string(kTitle)}}));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].vid, "0x0C45");
    EXPECT_EQ(list[0].pid, "0x7401");
    EXPECT_EQ(list[0].chipName, "KZR3011x");
    EXPECT_EQ(list[0].firmwarePath, "/pkg/Settings/FWFiles/app.hex");
    EXPECT_EQ(list[0].firmwareType, "HEX");
    EXPECT_EQ(list[0].codeSecurity, 2);
}

// Count=3 with only two sections keeps a third, all-empty entry. Its codeSecurity is 0 and no
// message is shown, so 0 counts as an accepted level, like 1 and 2.
TEST(ReadSpecialDevices, CountBeyondTheSectionsKeepsEmptyEntries) {
    RecordingMessageSink sink;
    const SpecialDeviceList list = readList(
        "[SpecialPID]\nCount=3\n[SpecialPID0]\nVID=1\n[SpecialPID1]\nVID=2\nCodeSecurity=1\n",
        sink);
    EXPECT_TRUE(sink.shown.empty());
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].codeSecurity, 1);
    EXPECT_EQ(list[2].vid, "");
    EXPECT_EQ(list[2].pid, "");
    EXPECT_EQ(list[2].chipName, "");
    EXPECT_TRUE(list[2].firmwarePath.empty());
    EXPECT_EQ(list[2].codeSecurity, 0);
}

TEST(ReadSpecialDevices, CountsThatNameNoDevices) {
    for (const char* ini : {"", "[SpecialPID]\nCount=0\n", "[SpecialPID]\nCount=-4\n",
                            "[SpecialPID]\nCount=abc\n[SpecialPID0]\nVID=1\n"}) {
        RecordingMessageSink sink;
        EXPECT_TRUE(readList(ini, sink).empty()) << ini;
        EXPECT_TRUE(sink.shown.empty()) << ini;
    }
}

TEST(ReadSpecialDevices, NegativeCodeSecurityIsWrongToo) {
    RecordingMessageSink sink;
    // -1 is refused like 3. With no VID or PID given, the message keeps the blanks ("VID , PID ").
    EXPECT_TRUE(readList("[SpecialPID]\nCount=1\n[SpecialPID0]\nCodeSecurity=-1\n", sink).empty());
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text, "The code security setting of special VID , PID  is wrong.");
}

// As the profile functions read them: numbers after "0x" are hexadecimal, texts lose one
// pair of quotes of either kind.
TEST(ReadSpecialDevices, NumbersAndTextsReadAsTheProfileFunctionsReadThem) {
    RecordingMessageSink sink;
    // Count=0x2 yields two entries, and CodeSecurity='1' reads as 1, so a quoted number still
    // parses.
    const SpecialDeviceList list = readList(
        "[SpecialPID]\nCount=0x2\n"
        "[SpecialPID0]\nVID='0x0C45'\nPID=\"0x7401\"\nChipName='KZR3011x'\nFWType='HEX'\n"
        "CodeSecurity=0x2\n"
        "[SpecialPID1]\nVID=0x1\nCodeSecurity='1'\n",
        sink);
    EXPECT_TRUE(sink.shown.empty());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].vid, "0x0C45");
    EXPECT_EQ(list[0].pid, "0x7401");
    EXPECT_EQ(list[0].chipName, "KZR3011x");
    EXPECT_EQ(list[0].firmwareType, "HEX");
    EXPECT_EQ(list[0].codeSecurity, 2);
    EXPECT_EQ(list[1].codeSecurity, 1);
}

TEST(ReadSpecialDevices, AHugeCountDoesNotFillMemory) {
    RecordingMessageSink sink;
    // The count is capped: 2000000000 yields 1024 entries rather than that many.
    EXPECT_EQ(readList("[SpecialPID]\nCount=2000000000\n", sink).size(), 1024u);
}

TEST(ReadSpecialDevices, ReadsTheSettingsFileFromDisk) {
    ScratchFolder folder;
    // CRLF line endings in a file on disk are read like LF, and the firmware path is built under
    // that folder's FWFiles.
    const auto file = folder.write("UISettings.ini",
                                   "[SpecialPID]\r\nCount=1\r\n[SpecialPID0]\r\nFWName=a.QFW\r\n"
                                   "FWType=QFW\r\n");
    RecordingMessageSink sink;
    const SpecialDeviceList list = readSpecialDevices(folder.path(), file, sink, kTitle);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].firmwarePath, folder.path() / "FWFiles" / "a.QFW");
}

// Each row gives the files present, the FWName and the expected result. The name is matched per
// path part whatever the case, and an exact spelling wins when several case variants exist. Two
// variants with no exact match are ambiguous. A folder named in the wrong branch (b instead of a
// or A) finds nothing.
TEST(SpecialFirmwarePath, FindsFolderAndFileWhateverTheirCase) {
    const struct {
        std::vector<const char*> files;  // below the settings folder
        const char* fwName;
        const char* found;  // empty: none taken
        bool ambiguous;
    } cases[] = {
        {{"fwfiles/App.hex"}, "app.HEX", "fwfiles/App.hex", false},
        {{"FWFILES/sub/Fw.qfw"}, "SUB\\fw.QFW", "FWFILES/sub/Fw.qfw", false},
        {{"FWFiles/App.hex", "FWFiles/app.hex"}, "app.hex", "FWFiles/app.hex", false},
        {{"FWFiles/App.hex", "FWFiles/app.hex"}, "App.hex", "FWFiles/App.hex", false},
        {{"FWFiles/App.hex", "FWFiles/app.hex"}, "APP.HEX", "", true},
        {{"FWFiles/a/x.hex", "FWFiles/A/x.hex"}, "b\\x.hex", "", false},
        {{"FWFiles/a/x.hex", "FWFiles/A/x.hex"}, "a\\x.hex", "FWFiles/a/x.hex", false},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        for (const char* file : c.files) folder.write(file, "x");
        const NameLookup found = specialFirmwarePath(folder.path(), c.fwName);
        EXPECT_EQ(found.ambiguous(), c.ambiguous) << c.fwName;
        // An empty found string marks rows where no file is taken.
        if (*c.found) {
            EXPECT_EQ(found.path, folder.path() / c.found) << c.fwName;
        } else if (c.ambiguous) {
            EXPECT_TRUE(found.path.empty()) << c.fwName;
            EXPECT_EQ(found.ambiguousSpellings, "App.hex, app.hex");
        } else {
            // When nothing is found, the returned path may be non-empty but must not exist.
            EXPECT_FALSE(std::filesystem::exists(found.path)) << c.fwName;
        }
    }
}

TEST(ReadSpecialDevices, TwoSpellingsAndNoExactOneAreRefusedInWords) {
    ScratchFolder folder;
    folder.write("FWFiles/App.hex", ":0100000001FE\n");
    folder.write("FWFiles/app.hex", ":0100000002FD\n");
    RecordingMessageSink sink;
    // Two spellings on disk, and FWName=APP.hex matches neither exactly. Reading leaves
    // firmwarePath empty and shows nothing; the refusal in words comes only from the load below.
    const SpecialDeviceList list = readSpecialDevices(
        folder.path(),
        IniFile::parse("[SpecialPID]\nCount=1\n[SpecialPID0]\nVID=0x0C45\nPID=0x7401\n"
                       "ChipName=KZR3011x\nFWName=APP.hex\nFWType=HEX\nCodeSecurity=1\n"),
        sink, kTitle);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].firmwarePath.empty());
    FirmwareImage image;
    // The image is pre-filled with 0x5A, so finding 0xFF afterwards proves the failed HEX load
    // blanked it.
    image.fill(0x5A);
    const SpecialFirmwareLoad load = loadSpecialDeviceFirmware(list[0], image, sink, kTitle);
    EXPECT_FALSE(load.ok);
    EXPECT_FALSE(load.imageLoaded);
    EXPECT_EQ(sink.shown, (std::vector<ShownMessage>{
                              {"Special VID 0x0C45, PID 0x7401: the settings package holds "
                               "App.hex, app.hex, and FWName=APP.hex matches none of them "
                               "exactly. Rename the file or fix FWName so that one name matches.",
                               "Error"}}));
    EXPECT_EQ(image.data[0], 0xFF);  // left blank, as after any HEX load that fails
}

TEST(SpecialFirmwarePath, StaysInsideTheFirmwareFolder) {
    // Names that leave FWFiles all give an empty path: parent steps, absolute paths, a share path
    // or a drive letter. An empty name does too. A backslash inside the folder becomes a
    // separator.
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"fw.qfw", "/pkg/FWFiles/fw.qfw"},
        {"sub\\fw.hex", "/pkg/FWFiles/sub/fw.hex"},
        {"", ""},
        {"../secret", ""},
        {"sub\\..\\..\\secret", ""},
        {"/etc/passwd", ""},
        {"\\\\server\\share\\fw.hex", ""},
        {"C:\\fw\\fw.hex", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(specialFirmwarePath("/pkg", c.name).path, std::filesystem::path(c.expected))
            << c.name;
    }
}

class LoadSpecialDeviceFirmwareTest : public ::testing::Test {
  protected:
    // Pre-filling with 0x5A lets imageUntouched tell whether a load wrote anything.
    LoadSpecialDeviceFirmwareTest() { image.fill(0x5A); }

    // Builds an entry with a fixed VID and PID and codeSecurity 2. Only the type, file and chip
    // vary between tests.
    SpecialDevice entry(std::string type, const std::filesystem::path& file,
                        std::string chip = "KZM30220") {
        SpecialDevice device;
        device.vid = "0x0C45";
        device.pid = "30210";
        device.chipName = std::move(chip);
        device.firmwarePath = file;
        device.firmwareType = std::move(type);
        device.codeSecurity = 2;
        return device;
    }

    std::filesystem::path qfwOfSize(std::size_t size) {
        std::string bytes(size, '\0');
        // The byte at file offset i is i % 251, so image byte j taken after the 256-byte header
        // should be (256 + j) % 251. For example, image[0] is 5.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
        return folder.write("fw.QFW", bytes);
    }

    bool imageUntouched() const {
        return std::all_of(image.data.begin(), image.data.end(),
                           [](uint8_t b) { return b == 0x5A; });
    }

    ScratchFolder folder;
    RecordingMessageSink sink;
    FirmwareImage image;
};

TEST_F(LoadSpecialDeviceFirmwareTest, QfwDataAfterTheHeaderGoesToOffsetZero) {
    const SpecialFirmwareLoad load =
        loadSpecialDeviceFirmware(entry("QFW", qfwOfSize(256 + 10)), image, sink, kTitle);
    EXPECT_TRUE(load.ok);
    EXPECT_TRUE(load.imageLoaded);
    EXPECT_EQ(load.chipName, "KZM30220");
    EXPECT_FALSE(load.codeSecurityLevel.has_value());  // QFW keeps the level as it was
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(image.data[i], (256 + i) % 251) << i;
    EXPECT_EQ(image.data[10], 0x5A);  // the rest keeps what the buffer held
    EXPECT_TRUE(sink.shown.empty());
}

TEST_F(LoadSpecialDeviceFirmwareTest, QfwSizesAtTheLimits) {
    // Data after the 256-byte header must be between 1 and kFirmwareImageSize bytes. An oversized
    // file is refused whole, and a failure never changes the image.
    const struct {
        std::size_t size;
        bool loads;
    } cases[] = {
        {0, false},
        {100, false},
        {256, false},  // a header and no image
        {257, true},
        {256 + kFirmwareImageSize, true},
        {256 + kFirmwareImageSize + 1, false},  // more than the image holds: not cut
    };
    for (const auto& c : cases) {
        // The image and sink are shared by every row, so each case resets them before its checks.
        image.fill(0x5A);
        sink.shown.clear();
        const SpecialFirmwareLoad load =
            loadSpecialDeviceFirmware(entry("QFW", qfwOfSize(c.size)), image, sink, kTitle);
        EXPECT_EQ(load.ok, c.loads) << c.size;
        EXPECT_EQ(load.imageLoaded, c.loads) << c.size;
        EXPECT_EQ(imageUntouched(), !c.loads) << c.size;
        const std::vector<ShownMessage> failed{{"Load QFW File Failed!!", "Error"}};
        EXPECT_EQ(sink.shown, c.loads ? std::vector<ShownMessage>{} : failed) << c.size;
        // At the largest accepted size, the last image byte comes from file offset 256 +
        // kFirmwareImageSize - 1.
        if (c.size == 256 + kFirmwareImageSize) {
            EXPECT_EQ(image.data.back(), (256 + kFirmwareImageSize - 1) % 251);
        }
    }
}

TEST_F(LoadSpecialDeviceFirmwareTest, UnreadableQfwFailsButStillNamesTheChip) {
    for (const std::filesystem::path& file :
         {folder.path() / "missing.QFW", folder.path(), std::filesystem::path()}) {
        sink.shown.clear();
        const SpecialFirmwareLoad load =
            loadSpecialDeviceFirmware(entry("QFW", file), image, sink, kTitle);
        EXPECT_FALSE(load.ok) << file;
        EXPECT_EQ(load.chipName, "KZM30220");
        EXPECT_EQ(sink.shown, (std::vector<ShownMessage>{{"Load QFW File Failed!!", "Error"}}));
        EXPECT_TRUE(imageUntouched());
    }
}

TEST_F(LoadSpecialDeviceFirmwareTest, HexLoadsOverTheChipsBlankValueAndSetsTheLevel) {
    // One data record puts 01 02 03 at 0x10 to 0x12, followed by an end record.
    const auto file = folder.write("fw.hex", ":03001000010203E7\n:00000001FF\n");
    const SpecialFirmwareLoad load =
        loadSpecialDeviceFirmware(entry("HEX", file, "KZR3088x"), image, sink, kTitle);
    EXPECT_TRUE(load.ok);
    EXPECT_TRUE(load.imageLoaded);
    // Unlike QFW, a HEX load returns the entry's code security level.
    EXPECT_EQ(load.codeSecurityLevel, 2);
    EXPECT_EQ(image.data[0x10], 0x01);
    EXPECT_EQ(image.data[0x12], 0x03);
    EXPECT_EQ(image.data[0x0F], 0x00);  // KZR3088x's flash is blank at 0x00
    EXPECT_TRUE(sink.shown.empty());
}

TEST_F(LoadSpecialDeviceFirmwareTest, HexWithoutDataIsWrongAndLeavesTheImageBlank) {
    const auto noData = folder.write("empty.hex", ":00000001FF\n");
    // A HEX file with only an end record, a missing file and an empty path all get the format
    // message under kTitle, and the whole image ends up 0xFF.
    for (const std::filesystem::path& file :
         {noData, folder.path() / "missing.hex", std::filesystem::path()}) {
        image.fill(0x5A);
        sink.shown.clear();
        const SpecialFirmwareLoad load =
            loadSpecialDeviceFirmware(entry("HEX", file, "KZR3011x"), image, sink, kTitle);
        EXPECT_FALSE(load.ok) << file;
        EXPECT_FALSE(load.imageLoaded);
        EXPECT_EQ(load.codeSecurityLevel, 2);  // set before the file is read
        EXPECT_EQ(sink.shown,
                  (std::vector<ShownMessage>{
                      {"The format of hex file for special VID 0x0C45, PID 30210 is wrong!",
                       std::string(kTitle)}}));
        EXPECT_TRUE(
            std::all_of(image.data.begin(), image.data.end(), [](uint8_t b) { return b == 0xFF; }));
    }
}

TEST_F(LoadSpecialDeviceFirmwareTest, OtherTypesSucceedWithoutLoading) {
    const auto file = qfwOfSize(300);
    // Type matching is exact and case-sensitive. "qfw", "Hex", "BIN" and an empty type all succeed
    // without reading the file or setting a level.
    for (const char* type : {"qfw", "Hex", "BIN", ""}) {
        const SpecialFirmwareLoad load =
            loadSpecialDeviceFirmware(entry(type, file), image, sink, kTitle);
        EXPECT_TRUE(load.ok) << type;
        EXPECT_FALSE(load.imageLoaded) << type;
        EXPECT_EQ(load.chipName, "KZM30220");
        EXPECT_FALSE(load.codeSecurityLevel.has_value());
    }
    EXPECT_TRUE(imageUntouched());
    EXPECT_TRUE(sink.shown.empty());
}

}  // namespace
}  // namespace kzisp
