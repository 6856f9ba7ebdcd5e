// The device unplugged in the middle of an update through the window: the failure comes
// at once, the worker ends, the window is ready again, and the next update succeeds once
// the device is back.
#include "main_window_fixture.h"

namespace kzisp::test {
namespace {

class UnplugDuringUpdate : public MainWindow {};

TEST_F(UnplugDuringUpdate, FailsPromptlyReturnsToIdleAndUpdatesOnceTheDeviceIsBack) {
    // Report 150 is well into the data packets, after the erase.
    RecordingWindow& w = startUp("KZM30220:fault=unplug@report=150", kSettings);
    uint64_t started = chip_->clock.nowUs();
    runUpdate();
    const uint64_t failedRunUs = chip_->clock.nowUs() - started;

    EXPECT_FALSE(w.controller().updateRunning());
    EXPECT_EQ(labelText(Control::Message), "Failed");
    EXPECT_EQ(w.progressColor(), (Rgb{255, 0, 0}));
    EXPECT_GT(bar()->value(), 0);
    EXPECT_LT(bar()->value(), 100);
    EXPECT_TRUE(button(Control::Start)->isEnabled());

    chip_->device->replug();
    started = chip_->clock.nowUs();
    runUpdate();
    const uint64_t wholeRunUs = chip_->clock.nowUs() - started;
    EXPECT_EQ(labelText(Control::Message), "Done");
    EXPECT_EQ(bar()->value(), 100);
    EXPECT_EQ(w.progressColor(), (Rgb{0, 255, 0}));
    EXPECT_TRUE(chip_->flashHolds(0, chip_->chipMemory().checksumLength));
    // Promptly: giving up on the missing device took less (virtual) time than a whole
    // update, so nothing waited on it or retried it for long.
    EXPECT_LT(failedRunUs, wholeRunUs);
}

}  // namespace
}  // namespace kzisp::test
