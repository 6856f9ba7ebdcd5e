// Start-up, exit and shutdown.
#include <gtest/gtest.h>

#include <algorithm>

#include "controller/scenario_harness.h"

namespace kzisp::test {
namespace {

// Checks what startUp leaves behind with and without an embedded package, the mains-power prompt,
// how CurVersion decides whether Start is enabled, and what requestExit and shutDown do. Each test
// builds its own ScenarioHarness, and startUp runs the first device check's timer, so the window
// is read after that check. The exit tests read the broadcaster's recorded (code, detail) pairs,
// where {1, 0} is the pair expected when the window closes.
TEST(ControllerStartup, PlainProgramWorksFromFilesWithTheDefaults) {
    ScenarioHarness h;
    UpdateController& c = h.startUp();
    EXPECT_TRUE(h.initResult);
    EXPECT_FALSE(c.embeddedMode());
    EXPECT_TRUE(h.window.controls.loadFileShown);
    EXPECT_EQ(c.controls(), kStartupControls);
    EXPECT_EQ(h.window.controls.stage, "ISP Program");
    EXPECT_EQ(h.window.controls.ids, (DeviceIdTexts{"5E1B", "4537"}));
    EXPECT_EQ(h.window.controls.password, "53190724");
    EXPECT_FALSE(h.window.controls.passwordShown);
    EXPECT_TRUE(h.window.startEnabled());  // no monitor: Start is usable at once
    EXPECT_TRUE(h.window.controls.ispDeviceSelected);
    EXPECT_EQ(h.window.controls.securityLevel, 0);
    EXPECT_FALSE(h.window.controls.securityEnabled);
    EXPECT_FALSE(h.window.controls.rollingCodeEnabled);
    EXPECT_TRUE(h.window.controls.developerControlsHidden);
    EXPECT_FALSE(c.settings().programOneTime());
    EXPECT_FALSE(c.settings().deviceChangeCheck());
    EXPECT_FALSE(c.settings().showMessageBox());
    EXPECT_EQ(h.window.skinCount, 1);
    // Without a package nothing is extracted, so the private extraction folder does not exist.
    EXPECT_FALSE(fs::exists(h.extractionFolder()));
}

TEST(ControllerStartup, OversizedEmbeddedImageMeansFileMode) {
    ScenarioHarness h;
    // One byte over the family limit makes the package unusable and its settings are not taken
    // either, so ISPStartMSG keeps its default.
    h.embed("ISPStartMSG=Go\r\n", embeddedImageLimit(h.chip.record()) + 1);
    UpdateController& c = h.startUp();
    EXPECT_FALSE(c.embeddedMode());
    EXPECT_TRUE(h.window.controls.loadFileShown);
    EXPECT_FALSE(c.controls().imageLoaded);
    EXPECT_EQ(c.settings().textOf(UiKey::ISPStartMSG), "Start program");
    EXPECT_FALSE(fs::exists(h.extractionFolder()));
}

TEST(ControllerStartup, MainsPowerCheckRepeatsOnOkAndEndsOnCancel) {
    const std::string settings =
        "ACPowerCheck=1\r\nACPowerCheckWarningMsg=Mains!\r\nISPTitle=T\r\n";
    {
        ScenarioHarness h;
        h.embed(settings);
        // Battery and then Unknown each raise the warning, and the default answer repeats the
        // check. The third query reads Mains and start-up goes on, which makes exactly two boxes.
        h.power.script = {PowerSource::Battery, PowerSource::Unknown, PowerSource::Mains};
        h.startUp();
        EXPECT_TRUE(h.initResult);
        EXPECT_EQ(h.window.boxes, (std::vector<RecordedBox>{{"Mains!", "T", BoxStyle::OkCancel},
                                                            {"Mains!", "T", BoxStyle::OkCancel}}));
        EXPECT_EQ(h.window.closes, 0);
    }
    {
        ScenarioHarness h;
        h.embed(settings + "DeviceChangeCheck=1\r\n");
        h.power.script = {PowerSource::Battery};
        // Cancel on the first warning fails start-up and closes the window before the device-check
        // timer is set.
        h.window.boxAnswers = {BoxAnswer::Cancel};
        h.startUp();
        EXPECT_FALSE(h.initResult);
        EXPECT_EQ(h.window.closes, 1);
        EXPECT_TRUE(h.window.timerDelays.empty());  // no first device check
    }
}

// The device reports version 0x0100. CurVersion is read as the platform's conversion reads
// it, and a value it cannot read at all is named in the log rather than taken silently.
TEST(ControllerStartup, CurVersionIsItsLeadingNumberAndAnUnreadableOneIsLogged) {
    // The device reports 0x0100, so "0x0101" with trailing text or in quotes enables Start, and
    // the equal "0x0100" counts as already updated. "v1.01" reads as 0.
    const struct {
        const char* version;
        bool start;
        std::vector<std::string> log;
    } cases[] = {
        {"0x0101 (v1.01)", true, {}},
        {"'0x0101'", true, {}},
        {"0x0100 (v1.00)", false, {}},
        {"v1.01",
         false,
         {"[UISettings] CurVersion \"v1.01\" is no number; 0 was taken, so every device counts "
          "as already updated and Start stays disabled."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        ScenarioHarness h;
        h.embed(
            "DeviceChangeCheck=1\r\nProgramOneTime=1\r\nISPFWUpdatedMsg=Up to date\r\n"
            "CurVersion=" +
            std::string(c.version) + "\r\n");
        h.startUp();
        EXPECT_EQ(h.window.startEnabled(), c.start);
        EXPECT_EQ(h.window.log, c.log);
    }
}

TEST(ControllerStartup, ShutdownRemovesTheExtractedFolderButKeepsTheZip) {
    ScenarioHarness h;
    h.embed("ISPTitle=T\r\n");
    UpdateController& c = h.startUp();
    ASSERT_TRUE(fs::is_directory(h.extractionFolder()));
    // requestExit while idle closes the window. shutDown then deletes the extraction folder but
    // leaves the zip file and clears the special devices.
    c.requestExit();
    c.shutDown();
    EXPECT_FALSE(fs::exists(h.extractionFolder()));
    EXPECT_TRUE(fs::is_regular_file(h.zipFile()));
    EXPECT_TRUE(c.specialDevices().empty());
}

// Exit during an update: the window waits for the result, and only then tells the listeners
// it has closed, after every status the run broadcast (the 64-byte family sends its result).
TEST(ControllerStartup, ExitBroadcastsOnceWhenTheWindowReallyCloses) {
    for (const char* chip : {"KZM30220", "KZR31100"}) {
        SCOPED_TRACE(chip);
        ScenarioHarness h(chip);
        h.embed("");
        UpdateController& c = h.startUp();
        c.startUpdate();
        ASSERT_TRUE(c.updateRunning());
        c.requestExit();
        // The repeated request changes nothing: the close still waits for the result, and "closed"
        // is still broadcast once.
        c.requestExit();
        EXPECT_EQ(h.window.closes, 0);
        EXPECT_TRUE(c.exitPending());
        const auto closed = std::pair<uint32_t, uint32_t>{1, 0};
        const auto heard = h.broadcaster.calls();
        EXPECT_EQ(std::count(heard.begin(), heard.end(), closed), 0)
            << "\"closed\" was sent while the chip was being written";
        // The result is handled on this thread: until then the window has not closed.
        ASSERT_TRUE(h.window.pumpOne());
        EXPECT_EQ(h.window.closes, 1);
        const auto all = h.broadcaster.calls();
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.back(), closed) << testing::PrintToString(all);
        EXPECT_EQ(std::count(all.begin(), all.end(), closed), 1) << testing::PrintToString(all);
    }
}

TEST(ControllerStartup, ExitWhenIdleEndsAtOnce) {
    ScenarioHarness h;
    UpdateController& c = h.startUp();
    // With no package and no run, the close and its single {1, 0} broadcast both happen inside
    // requestExit.
    c.requestExit();
    EXPECT_EQ(h.window.closes, 1);
    EXPECT_EQ(h.broadcaster.calls(), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}}));
}

}  // namespace
}  // namespace kzisp::test
