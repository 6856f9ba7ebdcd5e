// Whole runs: start-up from an embedded package, Start, the worker on the simulated chip
// in virtual time, and the result in the window.
#include <gtest/gtest.h>

#include "controller/scenario_harness.h"

namespace kzisp::test {
namespace {

constexpr const char* kEndUserSettings =
    "ISPStartMSG=Updating\r\nISPSuccessMSG=Done\r\nISPFailMSG=Failed\r\n"
    "DeviceConnectText=Connected\r\nDeviceDisconnectText=Plug in\r\nCheckBootLoaderID=1\r\n";

TEST(ControllerScenario, EmbeddedStartUpStartUpdateAndResult) {
    ScenarioHarness h;
    h.embed(std::string(kEndUserSettings) + "DeviceChangeCheck=1\r\n");
    UpdateController& c = h.startUp();
    ASSERT_TRUE(h.initResult);
    EXPECT_TRUE(c.embeddedMode());
    EXPECT_EQ(c.chipName(), "KZM30220");
    ControlState loaded = kStartupControls;
    loaded.imageLoaded = true;
    EXPECT_EQ(c.controls(), loaded);
    EXPECT_FALSE(h.window.controls.loadFileShown);
    // The first device check waited for the device to settle, on a timer.
    EXPECT_EQ(h.window.timerDelays, std::vector<int>{3000});
    EXPECT_EQ(h.window.controls.message, "Connected");
    EXPECT_TRUE(h.window.startEnabled());

    ASSERT_TRUE(h.runUpdate());
    EXPECT_FALSE(c.busy());
    EXPECT_FALSE(c.updateRunning());
    EXPECT_EQ(h.window.log, (std::vector<std::string>{"Updating", "Done"}));
    EXPECT_EQ(h.window.controls.message, "Done");
    EXPECT_EQ(h.window.progressColors, (std::vector<Rgb>{{0, 255, 0}}));
    EXPECT_EQ(h.window.progress().back(), 100);
    EXPECT_TRUE(h.chip.flashHolds(0, h.chip.chipMemory().checksumLength));
    EXPECT_EQ(h.window.closes, 0);
    EXPECT_EQ(h.window.focusCount, 1);
    // The controls come back as they were before Start, with the stage the run reached.
    ControlState after = loaded;
    after.stage = UpdateStage::Programming;
    EXPECT_EQ(c.controls(), after);
    EXPECT_TRUE(h.window.controls.loadFileEnabled);
    EXPECT_EQ(h.window.controls.stage, "Programming");
}

TEST(ControllerScenario, ProgramOneTimeClosesAfterSuccess) {
    ScenarioHarness h;
    h.embed(std::string(kEndUserSettings) +
            "DeviceChangeCheck=1\r\nProgramOneTime=1\r\nCurVersion=0x0109\r\n");
    UpdateController& c = h.startUp();
    EXPECT_TRUE(h.window.startEnabled());  // the simulated device reports 0x0100

    ASSERT_TRUE(h.runUpdate());
    EXPECT_TRUE(c.programmedOnce());
    EXPECT_FALSE(h.window.startEnabled());
    EXPECT_EQ(h.window.controls.message, "Done");
    EXPECT_EQ(h.window.closes, 1);
    EXPECT_TRUE(h.chip.flashHolds(0, h.chip.chipMemory().checksumLength));
}

}  // namespace
}  // namespace kzisp::test
