// The Load File flows: chip list, file chooser, readers and the controls they change.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "controller/scenario_harness.h"
#include "image/qfw_reader.h"
#include "preparation/firmware_format.h"

namespace kzisp::test {
namespace {

// Creates the parent folders first so nested paths such as fw/board.QFW can be written. The stream
// is binary so bytes like \x11 reach the file unchanged, and an empty string leaves an empty file.
void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Pads the header name with NULs, or cuts it, to exactly kQfwHeaderSize, then appends the data.
// For example, qfw("KZM30220", "\x11") is the eight name characters, NUL fill up to the header
// size, then 0x11, which the tests then expect as image data[0].
std::string qfw(const std::string& headerName, const std::string& data) {
    std::string header = headerName;
    header.resize(kQfwHeaderSize, '\0');
    return header + data;
}

// Every test starts from a started-up harness. load() queues one chip-list answer and one
// file-chooser answer, then runs Load File, so each call uses up exactly those two answers.
class LoadFile : public ::testing::Test {
  protected:
    LoadFile() { h.startUp(); }
    UpdateController& c() { return *h.controller; }
    // A nullopt file plays the user cancelling the file chooser.
    void load(const std::string& chip, std::optional<fs::path> file) {
        h.window.chipListAnswers = {chip};
        h.window.fileAnswers = {std::move(file)};
        c().loadFirmware();
    }
    // The harness owns the controller and the recording window; c() dereferences h.controller,
    // which the constructor's startUp has set.
    ScenarioHarness h;
};

// The header carries text before and after the chosen chip's name and still loads. QFW shows the
// password, keeps security off and opens the chooser on *.QFW.
TEST_F(LoadFile, QfwNamingTheChipLoads) {
    const fs::path file = h.base / "fw" / "board.QFW";
    writeFile(file, qfw("xx KZM30220B", "\x11\x22\x33"));
    load("KZM30220", file);
    EXPECT_EQ(c().chipName(), "KZM30220");
    EXPECT_TRUE(c().controls().imageLoaded);
    EXPECT_EQ(c().image().data[0], 0x11);
    EXPECT_EQ(c().image().data[2], 0x33);
    EXPECT_TRUE(h.window.controls.passwordShown);
    EXPECT_FALSE(h.window.controls.securityEnabled);
    EXPECT_FALSE(c().rollingCodeEnabled());  // no board.INI beside it
    // The rolling-code path is set beside the firmware even when that file is absent; only
    // rollingCodeEnabled reflects whether it was usable.
    EXPECT_EQ(c().rollingCodeFile(), h.base / "fw" / "board.INI");
    EXPECT_EQ(h.window.fileDialogs.at(0).initialName, "*.QFW");
    EXPECT_TRUE(h.window.boxes.empty());
}

// Nothing changes, the chip included: with firmware loaded for one chip, choosing another
// and a file that names neither must not leave that firmware aimed at the other chip.
TEST_F(LoadFile, QfwForAnotherChipIsIgnoredSilently) {
    const fs::path good = h.base / "good.QFW";
    writeFile(good, qfw("KZM30220", "\x11"));
    load("KZM30220", good);
    const fs::path file = h.base / "other.QFW";
    // This header names neither the chip already loaded nor the chip chosen next.
    writeFile(file, qfw("KZM30880D", "\x22"));
    // Snapshots every control after the good load, so the comparison below catches any control the
    // ignored load touched.
    const ControlState before = c().controls();
    load("KZM30550", file);
    EXPECT_EQ(c().chipName(), "KZM30220");
    EXPECT_EQ(c().controls(), before);
    EXPECT_EQ(c().image().data[0], 0x11);
    EXPECT_TRUE(h.window.boxes.empty());
}

// A cancel clears the loaded mark with no box. A file that cannot be read clears it, shows one box
// and turns the rolling-code control off.
TEST_F(LoadFile, CancelledOrUnreadableQfwClearsTheLoadedMark) {
    const fs::path good = h.base / "good.QFW";
    writeFile(good, qfw("KZM30220", "\x11"));
    load("KZM30220", good);
    ASSERT_TRUE(c().controls().imageLoaded);

    load("KZM30220", std::nullopt);
    EXPECT_FALSE(c().controls().imageLoaded);
    EXPECT_TRUE(h.window.boxes.empty());

    // Reloads the good file so the mark is set again; otherwise the missing-file check would pass
    // without testing anything.
    load("KZM30220", good);
    load("KZM30220", h.base / "missing.QFW");
    EXPECT_FALSE(c().controls().imageLoaded);
    EXPECT_EQ(h.window.boxes.size(), 1u);
    EXPECT_FALSE(h.window.controls.rollingCodeEnabled);
}

// A file the reader refuses is never programmed: its reason is shown, the firmware and chip
// of the last good load stay as they were, and Start refuses while no firmware is loaded
// (a blank image would otherwise be written and reported as a success).
TEST(LoadFileRefused, ShowsTheReasonAndStartProgramsNothing) {
    const struct {
        const char* chip;
        const char* file;
        std::string content;
        const char* reason;
    } cases[] = {
        {"KZM30220", "short.QFW", "KZM30220", "short.QFW: "},
        {"KZR3011x", "tool.hex", "; exported by tool\n:0400100001020304E2\n", "line 1"},
        {"KZR3055x", "tool.hex", "; exported by tool\n:0400100001020304E2\n", "line 1"},
        {"KZR3055x", "bad.hex", ":0400100001020304E2\n:04001000zz\n", "line 2"},
        {"KZR3011x", "empty.bin", "", "empty.bin: the file is empty"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.chip) + " " + k.file);
        // A fresh harness per case, so boxes, log and chip state never carry over. No settings are
        // embedded, so embeddedMode is off.
        ScenarioHarness h(k.chip);
        UpdateController& c = h.startUp();
        ASSERT_FALSE(c.embeddedMode());
        const fs::path file = h.base / k.file;
        writeFile(file, k.content);
        h.window.chipListAnswers = {k.chip};
        h.window.fileAnswers = {file};
        c.loadFirmware();
        ASSERT_EQ(h.window.boxes.size(), 1u);
        EXPECT_NE(h.window.boxes[0].text.find(k.reason), std::string::npos)
            << h.window.boxes[0].text;
        EXPECT_FALSE(c.controls().imageLoaded);
        // The chip name stays empty because no load ever succeeded in this harness.
        EXPECT_EQ(c.chipName(), "");

        // Clears the load box so that the Start refusal is counted on its own.
        h.window.boxes.clear();
        c.startUpdate();
        EXPECT_FALSE(c.updateRunning());
        EXPECT_TRUE(h.chip.device->exchangeLog().empty()) << "the chip was written to";
        ASSERT_EQ(h.window.boxes.size(), 1u);
        EXPECT_NE(h.window.boxes[0].text.find("No firmware is loaded"), std::string::npos);
        EXPECT_EQ(std::count(h.window.log.begin(), h.window.log.end(), "Program successfully"), 0);
    }
}

// The bad hex's first record is valid but its second line is not. The image keeps the good file's
// 01 at 0x10, untouched bytes read 0xFF, and the chip stays KZR3011x, yet the loaded mark is
// cleared.
TEST_F(LoadFile, RefusedFileKeepsTheFirmwareOfTheLastGoodLoad) {
    const fs::path good = h.base / "good.hex";
    writeFile(good, ":0400100001020304E2\n");
    load("KZR3011x", good);
    ASSERT_TRUE(c().controls().imageLoaded);
    const fs::path bad = h.base / "bad.hex";
    writeFile(bad, ":0400100005060708D2\nnot a record\n");
    load("KZR3055x", bad);
    EXPECT_EQ(h.window.boxes.size(), 1u);
    EXPECT_EQ(c().chipName(), "KZR3011x");
    EXPECT_EQ(c().image().data[0x10], 0x01) << "the refused file's first record was kept";
    EXPECT_EQ(c().image().data[0], 0xFF);
    EXPECT_FALSE(c().controls().imageLoaded);
}

// Cancelling the chip list calls runChipList and nothing else: no file chooser and no chip. The
// earlier calls are cleared so start-up calls are not counted.
TEST_F(LoadFile, ChipListCancelledChangesNothing) {
    h.window.chipListAnswers = {std::nullopt};
    h.window.calls.clear();
    c().loadFirmware();
    EXPECT_EQ(h.window.calls, std::vector<std::string>{"runChipList"});
    EXPECT_TRUE(h.window.fileDialogs.empty());
    EXPECT_EQ(c().chipName(), "");
}

// Folder names never count, as the two swapped-directory rows show. board.hex.bin reads as Hex,
// while upper-case FIRMWARE.HEX, a bare .hex and .txt all read as None.
TEST(FirmwareFileKind, TakenFromTheFileNameOnly) {
    const std::pair<const char*, FirmwareFileKind> cases[] = {
        {"/fw/board.hex", FirmwareFileKind::Hex},
        {"/fw/board.bin", FirmwareFileKind::Bin},
        {"/work.hex/image.bin", FirmwareFileKind::Bin},
        {"/work.bin/image.hex", FirmwareFileKind::Hex},
        {"/fw/board.hex.bin", FirmwareFileKind::Hex},
        {"/fw/FIRMWARE.HEX", FirmwareFileKind::None},
        {"/fw/.hex", FirmwareFileKind::None},
        {"/fw/board.txt", FirmwareFileKind::None},
    };
    for (const auto& [path, kind] : cases) EXPECT_EQ(hexBinKindOf(path), kind) << path;
}

// The folder named work.bin does not make this a bin file. The record puts 01..04 at 0x10 and the
// rest reads 0xFF. Hex hides the password and enables code security, the reverse of QFW, and the
// chooser filter offers both hex and bin.
TEST_F(LoadFile, HexLoadsAndSwapsPasswordForCodeSecurity) {
    const fs::path file = h.base / "work.bin" / "fw.hex";
    writeFile(file, ":0400100001020304E2\n:00000001FF\n");
    load("KZR3011x", file);
    EXPECT_TRUE(c().controls().imageLoaded);
    EXPECT_EQ(c().image().data[0x10], 0x01);
    EXPECT_EQ(c().image().data[0], 0xFF);
    EXPECT_FALSE(h.window.controls.passwordShown);
    EXPECT_TRUE(h.window.controls.securityEnabled);
    EXPECT_EQ(h.window.fileDialogs.at(0).filters.at(0).pattern, "*.hex;*.bin");
}

// Set Rolling Code opens the dialog over the rolling-code file beside the loaded firmware,
// laid out for the family of the chip chosen in the chip list.
TEST_F(LoadFile, SetRollingCodeOpensTheDialogForTheLoadedFile) {
    // This hex writes at address 0. The INI beside it uses CRLF lines, and its Count of 12345678
    // appears in the second of two 8-digit value boxes with zeros in the first.
    const fs::path file = h.base / "fw" / "board.hex";
    writeFile(file, ":0400000001020304F2\n:00000001FF\n");
    writeFile(h.base / "fw" / "board.INI",
              "[Rolling Code]\r\nAddress=0x3000\r\nWord_Length=2\r\nCount=12345678\r\nStep=1\r\n");
    load("KZR3011x", file);
    ASSERT_TRUE(c().rollingCodeEnabled());
    c().setRollingCode();
    ASSERT_EQ(h.window.rollingCodeDialogs.size(), 1u);
    const RollingCodeDialogModel& model = h.window.rollingCodeDialogs.front();
    EXPECT_TRUE(model.widenColumns());  // family 1: 8-digit boxes
    EXPECT_EQ(model.addressText(), "0x3000");
    EXPECT_EQ(model.valueBoxes(), (std::vector<std::string>{"00000000", "12345678"}));
}

// Firmware folders come from systems where board.INI and board.ini are one file.
TEST(LoadFileRollingCode, TheFileBesideTheFirmwareIsFoundWhateverItsCase) {
    // Only the first file listed in each case has usable content. When several case variants
    // exist, the exact board.INI wins; if neither board.ini nor Board.Ini matches exactly, nothing
    // is taken and the box names both.
    const std::string usable =
        "[Rolling Code]\r\nAddress=0x3000\r\nWord_Length=2\r\nCount=1\r\nStep=1\r\n";
    const struct {
        std::vector<const char*> onDisk;  // the first is the usable one, the others empty
        const char* taken;                // empty: none, the user is told
    } cases[] = {
        {{"board.ini"}, "board.ini"},
        {{"Board.Ini"}, "Board.Ini"},
        {{"board.INI", "board.ini"}, "board.INI"},
        {{"board.ini", "Board.Ini"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.onDisk.front());
        ScenarioHarness h;
        h.startUp();
        const fs::path file = h.base / "fw" / "board.hex";
        writeFile(file, ":0400000001020304F2\n:00000001FF\n");
        for (std::size_t i = 0; i < c.onDisk.size(); ++i)
            writeFile(h.base / "fw" / c.onDisk[i], i == 0 ? usable : "");
        h.window.chipListAnswers = {"KZR3011x"};
        h.window.fileAnswers = {file};
        h.controller->loadFirmware();
        const bool found = *c.taken != '\0';
        EXPECT_EQ(h.controller->rollingCodeEnabled(), found);
        if (found) {
            EXPECT_EQ(h.controller->rollingCodeFile(), h.base / "fw" / c.taken);
            EXPECT_TRUE(h.window.boxes.empty());
        } else {
            ASSERT_EQ(h.window.boxes.size(), 1u);
            EXPECT_NE(h.window.boxes[0].text.find("(Board.Ini, board.ini)"), std::string::npos)
                << h.window.boxes[0].text;
        }
    }
}

// Bin bytes load from offset 0. Each loop pass reloads the good bin first, so the cleared mark can
// only come from the failing file.
TEST_F(LoadFile, BinLoadsAndUnknownOrEmptyFilesDoNot) {
    const fs::path bin = h.base / "fw.bin";
    writeFile(bin, "\x01\x02");
    load("KZR3011x", bin);
    EXPECT_TRUE(c().controls().imageLoaded);
    EXPECT_EQ(c().image().data[1], 0x02);

    for (const char* name : {"FW.HEX", "empty.bin", "missing.bin"}) {
        SCOPED_TRACE(name);
        // FW.HEX (an upper-case name that reads as no known kind) and empty.bin are created empty;
        // missing.bin is never written.
        if (std::string(name) != "missing.bin") writeFile(h.base / name, "");
        load("KZR3011x", bin);
        load("KZR3011x", h.base / name);
        EXPECT_FALSE(c().controls().imageLoaded);
    }
}

}  // namespace
}  // namespace kzisp::test
