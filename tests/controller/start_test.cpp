// Start: its checks in order, the device confirmation, one run at a time, the bar colour,
// the close rules and where the rolling code applies.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "controller/scenario_harness.h"
#include "sim/sim_attach.h"

namespace kzisp::test {
namespace {

// Drives Start through ScenarioHarness on the simulated chip and checks what the window, the
// backend and the flash show afterwards. Each case builds its own harness and calls startUp, so
// the first device check has already run. It may then change the password, the attached devices,
// the settings or the firmware file before calling startUpdate. Where a worker began, its one
// posted result is handled with runUpdate or pumpOne. The refusal cases check that nothing was
// opened or started, and the run cases compare bar colours, log, closes and the restored controls.
const RecordedBox kWrongFormat{"Wrong Password Format!!", "Error", BoxStyle::Ok};
const RecordedBox kNoDevice{"Can't Find USB HID Device!!", "Error", BoxStyle::Ok};
// progressColors records each colour the bar is set to, and a successful run adds no second entry,
// so {kGreen} alone is the trace of both a success and a Start that found nothing.
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kRed{255, 0, 0};

TEST(ControllerStart, PasswordRefusalsShowTheirBoxThenTheFormatBoxAndSearchNothing) {
    struct Case {
        const char* password;
        const char* first;
    };
    const Case cases[] = {
        {"", "Password should be entered!!"},
        {"1234567", "Password should be 8 characters!!"},
        {"1234a678", "Only 0 ~ 9 can be filled!!"},
        {"123456789", "Password should be 8 characters!!"},
        // Characters count, not UTF-8 bytes: 8 characters in 9 bytes, 7 in 8.
        {"1234567\u00e9", "Only 0 ~ 9 can be filled!!"},
        {"123456\u00e9", "Password should be 8 characters!!"},
        {"\u00b2\u00b2\u00b2\u00b2", "Password should be 8 characters!!"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.password);
        ScenarioHarness h;
        h.embed("");
        UpdateController& c = h.startUp();
        h.window.setPassword(k.password);
        // Counting opens before Start shows that a refused password stops before any device is
        // opened.
        const int opensBefore = h.chip.backend.openCount();
        c.startUpdate();
        EXPECT_EQ(h.window.boxes, (std::vector<RecordedBox>{
                                      {k.first, "kzisp", BoxStyle::OkExclamation}, kWrongFormat}));
        EXPECT_EQ(h.chip.backend.openCount(), opensBefore);
        EXPECT_FALSE(c.updateRunning());
    }
}

TEST(ControllerStart, PasswordIsPackedFirstDigitHigh) {
    ScenarioHarness h;
    h.embed("");
    UpdateController& c = h.startUp();
    h.window.setPassword("12345678");
    // With every device detached the run stops at the device search, yet passwordBcd is already
    // set, so packing comes first: "12345678" pairs into 0x12 0x34 0x56 0x78.
    h.chip.backend.detachAll();
    c.startUpdate();
    EXPECT_EQ(c.passwordBcd(), (std::array<uint8_t, 4>{0x12, 0x34, 0x56, 0x78}));
}

TEST(ControllerStart, NoDeviceStartsNothing) {
    ScenarioHarness h;
    h.embed("");
    UpdateController& c = h.startUp();
    h.chip.backend.detachAll();
    c.startUpdate();
    EXPECT_EQ(h.window.boxes, std::vector<RecordedBox>{kNoDevice});
    EXPECT_FALSE(c.updateRunning());
    EXPECT_TRUE(h.window.log.empty());
    // The bar is painted green before the device search, so even a Start that finds nothing leaves
    // one green entry.
    EXPECT_EQ(h.window.progressColors, std::vector<Rgb>{kGreen});
}

TEST(ControllerStart, SeveralDevicesAskFirstAndCancelLeavesOnlyTheGreenBar) {
    ScenarioHarness h;
    h.embed("");
    UpdateController& c = h.startUp();
    // A second simulated device beside the harness's own one brings up the device list, which
    // takes its answers in order; false here is the Cancel.
    attachSimulatedDevice(h.chip.backend, h.chip.config, &h.chip.clock, 1);
    const ControlState before = c.controls();
    h.window.deviceListAnswers = {false};
    c.startUpdate();
    EXPECT_EQ(h.window.deviceListRuns, 1);
    EXPECT_FALSE(c.updateRunning());
    EXPECT_EQ(c.controls(), before);
    EXPECT_TRUE(h.window.log.empty());
    EXPECT_EQ(h.window.progressColors, std::vector<Rgb>{kGreen});

    // Confirming the list on the second Start lets the worker run, and deviceListRuns reaches 2
    // because the list was shown once for each Start.
    h.window.deviceListAnswers = {true};
    ASSERT_TRUE(h.runUpdate());
    EXPECT_EQ(h.window.deviceListRuns, 2);
}

TEST(ControllerStart, OneDeviceRunsWithoutTheDeviceList) {
    ScenarioHarness h;
    h.embed("");
    h.startUp();
    ASSERT_TRUE(h.runUpdate());
    EXPECT_EQ(h.window.deviceListRuns, 0);
    EXPECT_EQ(h.window.log.back(), "Program successfully");
}

// What the user and the device could tell of the controller at one moment.
struct Observed {
    FakeControls window;
    std::vector<std::string> log;
    std::vector<Rgb> progressColors;
    std::vector<RecordedBox> boxes;
    int deviceListRuns;
    ControlState controls;
    bool busy;
    bool programmedOnce;
    int searches;  // enumerations of the backend: every device search makes at least one
    int opens;
    // Virtual-clock waits so far; a Start delay adds to this count.
    std::size_t waits;
    std::size_t timers;  // settle timers set
};

// Snapshots the window, the controller and the backend counters so that two moments can be
// compared field by field.
Observed observe(ScenarioHarness& h) {
    const UpdateController& c = *h.controller;
    return {h.window.controls,
            h.window.log,
            h.window.progressColors,
            h.window.boxes,
            h.window.deviceListRuns,
            c.controls(),
            c.busy(),
            c.programmedOnce(),
            h.chip.backend.enumerateCount(),
            h.chip.backend.openCount(),
            h.chip.clock.waits().size(),
            h.window.timerDelays.size()};
}

void expectUnchanged(const Observed& before, const Observed& after) {
    EXPECT_EQ(after.window, before.window);
    EXPECT_EQ(after.log, before.log);
    EXPECT_EQ(after.progressColors, before.progressColors);
    EXPECT_EQ(after.boxes, before.boxes);
    EXPECT_EQ(after.deviceListRuns, before.deviceListRuns);
    EXPECT_EQ(after.controls, before.controls);
    EXPECT_EQ(after.busy, before.busy);
    EXPECT_EQ(after.programmedOnce, before.programmedOnce);
    EXPECT_EQ(after.searches, before.searches) << "a device search ran during the update";
    EXPECT_EQ(after.opens, before.opens);
    EXPECT_EQ(after.waits, before.waits) << "a Start delay ran during the update";
    EXPECT_EQ(after.timers, before.timers) << "a settle timer was set during the update";
}

// A second Start or a device change while the worker runs does nothing at all, ProgramOneTime
// included: no search of the table the worker owns, no wait, no text, no second worker. The
// worker is held mid-update so that everything it does not do can be counted.
TEST(ControllerStart, StartWhileAnUpdateRunsIsIgnoredInEveryMode) {
    const std::string watch =
        "DeviceChangeCheck=1\r\nDeviceConnectText=C\r\nDeviceDisconnectText=D\r\n"
        "ISPStartMSG=Updating\r\n";
    const std::string oneTime = "ProgramOneTime=1\r\nCloseSetting=3\r\n";
    // Four mixes: defaults, ProgramOneTime with CloseSetting 3 (never closing, as the close-rule
    // cases show), the device watch with its texts, and both together.
    for (const std::string& settings : {std::string(), oneTime, watch, watch + oneTime}) {
        SCOPED_TRACE(settings);
        // One undisturbed update, to hold the disturbed one against.
        ScenarioHarness plain;
        plain.embed(settings);
        plain.startUp();
        ASSERT_TRUE(plain.runUpdate());

        ScenarioHarness h;
        h.embed(settings);
        UpdateController& c = h.startUp();
        // holdWorker stops the worker mid-update. waitUntilWorkerHeld confirms that it got there
        // before the snapshot, and the harness destructor releases it if an assertion ends the
        // test first.
        h.window.holdWorker();
        c.startUpdate();
        ASSERT_TRUE(c.updateRunning());
        ASSERT_TRUE(h.window.waitUntilWorkerHeld());
        const Observed before = observe(h);
        c.startUpdate();
        c.deviceChanged(DeviceChange::Arrived);
        c.deviceChanged(DeviceChange::Left);
        expectUnchanged(before, observe(h));
        EXPECT_TRUE(c.updateRunning());
        // One colour and one log line (the start text) mean the ignored calls painted nothing and
        // wrote nothing.
        EXPECT_EQ(h.window.progressColors.size(), 1u);
        ASSERT_EQ(h.window.log.size(), 1u);
        EXPECT_EQ(h.window.controls.message, h.window.log.front());  // still the start message
        EXPECT_TRUE(h.window.boxes.empty());

        h.window.releaseWorker();
        ASSERT_TRUE(h.window.pumpOne());
        EXPECT_FALSE(c.updateRunning());
        // No further post is queued, so the ignored Start left no second worker that would report
        // later.
        EXPECT_EQ(h.window.pendingPosts(), 0u);
        // Exactly one run talked to the device and reported, as the undisturbed one did.
        EXPECT_EQ(h.window.stages(), plain.window.stages());
        EXPECT_EQ(h.window.progress(), plain.window.progress());
        // Equal exchange counts against the undisturbed run show that the device saw a single
        // update.
        EXPECT_EQ(h.chip.device->exchangeLog().size(), plain.chip.device->exchangeLog().size());
        EXPECT_EQ(h.chip.backend.enumerateCount(), plain.chip.backend.enumerateCount());
        EXPECT_EQ(h.window.log, plain.window.log);
    }
}

TEST(ControllerStart, FailureTurnsTheBarRedAndTheNextStartGreen) {
    ScenarioHarness h("KZM30220:fault=nak@cmd=02#1");
    h.embed("");
    UpdateController& c = h.startUp();
    ASSERT_TRUE(h.runUpdate());
    EXPECT_EQ(h.window.progressColors, (std::vector<Rgb>{kGreen, kRed}));
    EXPECT_EQ(h.window.controls.message, "Program fail");
    EXPECT_FALSE(c.busy());
    // After the red failure the next Start paints the bar green again before its worker starts,
    // and pumpOne then takes that worker's result.
    c.startUpdate();
    EXPECT_EQ(h.window.progressColors.back(), kGreen);
    ASSERT_TRUE(h.window.pumpOne());
}

// The stage label keeps the last of erasing and programming the run entered; a run that
// failed before either keeps the stage it started from. A later IspStage call restores the
// same.
TEST(ControllerStart, ControlsComeBackWithTheStageTheRunReached) {
    const struct {
        const char* spec;
        UpdateStage stage;
    } cases[] = {
        {"KZM30220", UpdateStage::Programming},
        {"KZM30220:fault=nak@cmd=02", UpdateStage::IspProgram},  // the password is refused
        {"KZM30220:fault=nak@cmd=04", UpdateStage::ChipErasing},
        {"KZM30220:fault=nak@cmd=05", UpdateStage::Programming},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.spec);
        ScenarioHarness h(k.spec);
        h.embed("");
        UpdateController& c = h.startUp();
        // The expected state is the pre-Start controls with only the stage replaced, so any other
        // control the run left changed fails the comparison.
        ControlState expected = c.controls();
        expected.stage = k.stage;
        ASSERT_TRUE(h.runUpdate());
        EXPECT_EQ(c.controls(), expected);
        c.restoreSavedControls();
        EXPECT_EQ(c.controls(), expected);
    }
}

TEST(ControllerStart, CloseRulesOfProgramOneTime) {
    struct Case {
        int programOneTime;
        int closeSetting;
        bool success;
        bool closes;
    };
    // With ProgramOneTime 0 the window stays open. With ProgramOneTime 1, CloseSetting 0 closes
    // after either outcome, 1 only after success, 2 only after failure, and 3 never.
    const Case cases[] = {
        {0, 0, true, false}, {0, 0, false, false}, {1, 0, true, true},  {1, 0, false, true},
        {1, 1, true, true},  {1, 1, false, false}, {1, 2, true, false}, {1, 2, false, true},
        {1, 3, true, false}, {1, 3, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message()
                     << k.programOneTime << " " << k.closeSetting << " " << k.success);
        // The failing spec makes the chip refuse the password.
        ScenarioHarness h(k.success ? "KZM30220" : "KZM30220:fault=nak@cmd=02");
        h.embed(
            "ShowMessageBox=1\r\nISPTitle=Updater\r\nISPSuccessMSG=Program successfully\r\n"
            "ISPFailMSG=Program fail\r\nProgramOneTime=" +
            std::to_string(k.programOneTime) +
            "\r\nCloseSetting=" + std::to_string(k.closeSetting) + "\r\n");
        h.startUp();
        ASSERT_TRUE(h.runUpdate());
        // With ShowMessageBox=1 the result box carries ISPTitle as its caption, a plain Ok box for
        // success and OkStop for failure.
        const RecordedBox box = k.success
                                    ? RecordedBox{"Program successfully", "Updater", BoxStyle::Ok}
                                    : RecordedBox{"Program fail", "Updater", BoxStyle::OkStop};
        EXPECT_EQ(h.window.boxes, std::vector<RecordedBox>{box});
        EXPECT_EQ(h.window.closes, k.closes ? 1 : 0);
    }
}

constexpr std::size_t kSerialAt = 0x2000;
// Serials start at 0x89ABCDEF and step by 1. The chip gets the value at 0x2000 least significant
// byte first, EF CD AB 89, and the file then holds the next one, 0x89ABCDF0.
constexpr const char* kSerialsIni =
    "[Rolling Code]\r\nAddress=0x2000\r\nWord_Length=1\r\nCount=89ABCDEF\r\nStep=00000001\r\n";

// The harness's firmware for a KZR3055x, blank where the serial goes, as fw/board.bin, and
// fw/board.INI beside it giving serials there.
fs::path writeFirmwareWithSerials(ScenarioHarness& h) {
    // The four serial bytes take the family's blank fill value, and only the first 0x10000 bytes
    // of the image are written to board.bin.
    std::fill_n(h.chip.image.data.begin() + kSerialAt, 4, blankFillValue(h.chip.recordIndex));
    const fs::path bin = h.base / "fw" / "board.bin";
    fs::create_directories(bin.parent_path());
    std::ofstream(bin, std::ios::binary)
        .write(reinterpret_cast<const char*>(h.chip.image.bytes()), 0x10000);
    std::ofstream(h.base / "fw" / "board.INI", std::ios::binary) << kSerialsIni;
    return bin;
}

// The rolling code is written only for firmware loaded from a file, never in embedded mode.
TEST(ControllerStart, RollingCodeAppliesOnlyInFileMode) {
    for (bool embedded : {false, true}) {
        SCOPED_TRACE(embedded ? "embedded" : "file");
        ScenarioHarness h("KZR3055x");
        const fs::path bin = writeFirmwareWithSerials(h);
        if (embedded) h.embed("");
        UpdateController& c = h.startUp();
        if (!embedded) {
            // File mode needs the chip picked from the list and then the file. Loading board.bin
            // with board.INI beside it enables the rolling code, and if it does not, the failure
            // message shows the boxes.
            h.window.chipListAnswers = {"KZR3055x"};
            h.window.fileAnswers = {bin};
            c.loadFirmware();
            EXPECT_TRUE(c.rollingCodeEnabled()) << testing::PrintToString(h.window.boxes);
        }
        // The box is ticked in both modes, so only the mode decides whether the serial is written.
        h.window.controls.rollingCodeChecked = true;
        ASSERT_TRUE(h.runUpdate());
        EXPECT_EQ(c.rollingCodeEnabled(), !embedded);
        const uint8_t* code = c.image().bytes() + kSerialAt;
        EXPECT_EQ(code[0] == 0xEF && code[1] == 0xCD && code[2] == 0xAB && code[3] == 0x89,
                  !embedded);
        std::ifstream ini(h.base / "fw" / "board.INI");
        const std::string text((std::istreambuf_iterator<char>(ini)), {});
        // After the file-mode run the INI's Count has moved on to 89abcdf0 in lower case; in
        // embedded mode the file keeps its text.
        EXPECT_EQ(text.find("89abcdf0") != std::string::npos, !embedded) << text;
        EXPECT_EQ(h.window.log.back(), "Program successfully");
    }
}

// A rolling-code file that cannot take the next serial is found at Start, before the chip
// gets a serial the file could not move past.
TEST(ControllerStart, ARollingCodeFileThatCannotBeWrittenStopsStart) {
    ScenarioHarness h("KZR3055x");
    const fs::path bin = writeFirmwareWithSerials(h);
    const fs::path ini = h.base / "fw" / "board.INI";
    UpdateController& c = h.startUp();
    h.window.chipListAnswers = {"KZR3055x"};
    h.window.fileAnswers = {bin};
    c.loadFirmware();
    ASSERT_TRUE(c.rollingCodeEnabled()) << testing::PrintToString(h.window.boxes);
    // Only read bits remain, so the INI cannot take the next serial. Start must then stop before
    // any exchange with the chip, and the file keeps its original text.
    fs::permissions(ini, fs::perms::owner_read | fs::perms::group_read);
    h.window.controls.rollingCodeChecked = true;
    h.window.boxes.clear();
    c.startUpdate();
    // Write access comes back at once, before any ASSERT below can end the test.
    fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(c.updateRunning());
    EXPECT_TRUE(h.chip.device->exchangeLog().empty()) << "the chip was written to";
    ASSERT_EQ(h.window.boxes.size(), 1u);
    EXPECT_NE(h.window.boxes[0].text.find("read-only"), std::string::npos)
        << h.window.boxes[0].text;
    std::ifstream in(ini, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), kSerialsIni);
}

}  // namespace
}  // namespace kzisp::test
