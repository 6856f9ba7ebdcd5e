// The rolling code through the window's controller: a file that gives no serial is refused
// at load with the usual box and its reason in the log, and a Start that asks for serials
// then programs nothing; the last serial goes out and the next Start is refused.
#include "settings/rolling_code.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "controller/scenario_harness.h"
#include "settings/ini_file.h"
#include "support/rolling_code_cases.h"

namespace kzisp::test {
namespace {

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class WindowRollingCode : public ::testing::Test {
  protected:
    WindowRollingCode() {
        fs::create_directories(firmware.parent_path());
        fs::copy_file(std::string(KZISP_SOURCE_DIR) + "/examples/kzr3011x.hex", firmware);
        h.startUp();
    }
    UpdateController& c() { return *h.controller; }

    void load(const std::string& ini) {
        std::ofstream(ini_, std::ios::binary) << ini;
        h.window.chipListAnswers = {"KZR3011x"};
        h.window.fileAnswers = {firmware};
        c().loadFirmware();
        ASSERT_TRUE(c().controls().imageLoaded);
    }
    std::string count() const {
        return IniFile::load(ini_).readString(kRollingCodeSection, "Count");
    }
    // The box every refusal shows, and the log line after it that says why.
    void expectRefused(std::size_t boxesBefore, std::size_t logBefore, const char* named) {
        ASSERT_EQ(h.window.boxes.size(), boxesBefore + 1);
        EXPECT_EQ(h.window.boxes.back().text, kRollingCodeMessage);
        ASSERT_GT(h.window.log.size(), logBefore);
        const std::string& why = h.window.log.back();
        EXPECT_EQ(why.rfind(ini_.string() + ": ", 0), 0u) << why;
        EXPECT_NE(why.find(named), std::string::npos) << why;
    }

    ScenarioHarness h{"KZR3011x"};
    fs::path firmware = h.base / "fw" / "board.hex";
    fs::path ini_ = h.base / "fw" / "board.INI";
};

TEST_F(WindowRollingCode, EveryUnsoundFileIsRefusedAtLoadAndStartProgramsNothing) {
    for (const RollingCodeCase& row : refusedRollingCodeCases()) {
        SCOPED_TRACE(row.what);
        const std::size_t boxes = h.window.boxes.size();
        const std::size_t lines = h.window.log.size();
        load(row.ini);
        expectRefused(boxes, lines, row.named);
        EXPECT_FALSE(c().rollingCodeEnabled());
        EXPECT_FALSE(h.window.controls.rollingCodeEnabled);

        // The mark left ticked from an earlier firmware: serials are wanted, so Start must
        // not program a chip without one.
        h.window.controls.rollingCodeChecked = true;
        const std::vector<uint8_t> flash = h.chip.device->flash();
        const std::string before = readAll(ini_);
        c().startUpdate();
        EXPECT_FALSE(c().updateRunning());
        expectRefused(boxes + 1, lines + 1, row.named);
        EXPECT_EQ(h.chip.device->flash(), flash) << "the chip was written";
        EXPECT_EQ(readAll(ini_), before) << "a refused file is left byte for byte";
        h.window.controls.rollingCodeChecked = false;
    }
}

// Without the mark the user asked for no serial, and the firmware still programs.
TEST_F(WindowRollingCode, WithoutTheMarkARefusedFileStopsNothing) {
    load(soundRollingIni("Step=", "Step=0000000000000000\r\n"));
    const std::string before = readAll(ini_);
    ASSERT_TRUE(h.runUpdate());
    EXPECT_EQ(h.window.log.back(), "Program successfully");
    EXPECT_EQ(readAll(ini_), before);
}

// Consecutive Starts take consecutive serials; the last one the bytes hold still goes out,
// and the Start after it is refused before anything is programmed.
TEST_F(WindowRollingCode, TheLastSerialGoesOutAndTheNextStartIsRefused) {
    load(soundRollingIni("Count=", "Count=FFFFFFFFFFFFFFFD\r\n"));
    ASSERT_TRUE(c().rollingCodeEnabled()) << testing::PrintToString(h.window.boxes);
    h.window.controls.rollingCodeChecked = true;
    for (const uint8_t low : {uint8_t{0xFD}, uint8_t{0xFE}, uint8_t{0xFF}}) {
        ASSERT_TRUE(h.runUpdate());
        EXPECT_EQ(h.window.log.back(), "Program successfully");
        const std::vector<uint8_t> flash = h.chip.device->flash();
        ASSERT_GT(flash.size(), 0x1008u);
        std::vector<uint8_t> serial(8, 0xFF);
        serial[0] = low;
        EXPECT_EQ(std::vector<uint8_t>(flash.begin() + 0x1000, flash.begin() + 0x1008), serial);
    }
    EXPECT_EQ(count(), "10000000000000000");
    const std::size_t boxes = h.window.boxes.size();
    const std::size_t lines = h.window.log.size();
    const std::vector<uint8_t> flash = h.chip.device->flash();
    const std::string before = readAll(ini_);
    c().startUpdate();
    EXPECT_FALSE(c().updateRunning());
    expectRefused(boxes, lines, "used up");
    EXPECT_EQ(h.chip.device->flash(), flash);
    EXPECT_EQ(readAll(ini_), before);
}

}  // namespace
}  // namespace kzisp::test
