// The device presence monitor and the device-info command.
#include <gtest/gtest.h>

#include <optional>

#include "controller/scenario_harness.h"
#include "sim/sim_attach.h"

namespace kzisp::test {
namespace {

// CRLF key=value settings shared by these tests: the presence check on, the texts C, D and U for
// connected, disconnected and updated, plus CloseSetting and the boot-loader search.
constexpr const char* kTexts =
    "DeviceChangeCheck=1\r\nDeviceConnectText=C\r\nDeviceDisconnectText=D\r\n"
    "ISPFWUpdatedMsg=U\r\nCloseSetting=3\r\nCheckBootLoaderID=1\r\n";

// What happens between start-up and the checked event: nothing, noteFirmwareUpdated, or one full
// update run.
enum class Before { Nothing, FwUpdated, OneUpdate };

// For each row, one Left event and its timer must leave Start and the message as given. The
// version rows name the simulated device's version as 0x0100. An equal or higher version gives U
// with Start off; a lower one gives C with Start on.
TEST(ControllerPresence, StateTableAfterACheck) {
    struct Case {
        const char* name;
        const char* settings;
        bool attached;
        Before before;
        std::optional<bool> start;  // nullopt: left as it was
        const char* message;        // "prev": left as it was
    } const cases[] = {
        {"no device", "", false, Before::Nothing, false, "D"},
        {"device, one-time off", "", true, Before::Nothing, true, "C"},
        {"version = CurVersion", "ProgramOneTime=1\r\nCurVersion=0x0100\r\n", true, Before::Nothing,
         false, "U"},
        {"version > CurVersion", "ProgramOneTime=1\r\nCurVersion=255\r\n", true, Before::Nothing,
         false, "U"},
        {"version < CurVersion", "ProgramOneTime=1\r\nCurVersion=0x0101\r\n", true, Before::Nothing,
         true, "C"},
        {"after FwUpdated", "ProgramOneTime=1\r\nCurVersion=0x0100\r\n", true, Before::FwUpdated,
         false, "prev"},
        {"after one update", "ProgramOneTime=1\r\nCurVersion=0x0109\r\n", true, Before::OneUpdate,
         std::nullopt, "prev"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ScenarioHarness h;
        h.embed(std::string(kTexts) + k.settings);
        // Detaching before start-up makes the start-up check find no device as well.
        if (!k.attached) h.chip.backend.detachAll();
        UpdateController& c = h.startUp();
        if (k.before == Before::FwUpdated) c.noteFirmwareUpdated();
        if (k.before == Before::OneUpdate) {
            ASSERT_TRUE(h.runUpdate());
        }
        // Captures the state before the event so the left-as-it-was rows have something to compare
        // against.
        const bool startBefore = h.window.startEnabled();
        const std::string messageBefore = h.window.controls.message;
        // Clears start-up's timers so only the event's own settle timer is checked.
        h.window.timerDelays.clear();

        c.deviceChanged(DeviceChange::Left);
        EXPECT_EQ(h.window.timerDelays, std::vector<int>{3000});
        // Start goes off as soon as the event arrives, before its check has run.
        EXPECT_FALSE(h.window.startEnabled()) << "Start stays usable while the device settles";
        h.window.runTimers();
        EXPECT_EQ(h.window.startEnabled(), k.start.value_or(startBefore));
        EXPECT_EQ(h.window.controls.message,
                  std::string(k.message) == "prev" ? messageBefore : k.message);
    }
}

// With DeviceChangeCheck off a device change does nothing at all.
TEST(ControllerPresence, AMonitorThatIsOffDoesNothing) {
    for (const DeviceChange event : {DeviceChange::Arrived, DeviceChange::Left}) {
        SCOPED_TRACE(static_cast<int>(event));
        ScenarioHarness h;
        h.embed("DeviceConnectText=C\r\n");
        UpdateController& c = h.startUp();
        // Clears the window calls, clock waits and open count so that any work the event did would
        // show.
        h.window.calls.clear();
        h.chip.clock.clearWaits();
        const int opens = h.chip.backend.openCount();
        c.deviceChanged(event);
        EXPECT_EQ(h.window.pendingTimers(), 0u);
        EXPECT_TRUE(h.chip.clock.waits().empty());
        EXPECT_TRUE(h.window.calls.empty()) << testing::PrintToString(h.window.calls);
        EXPECT_EQ(h.chip.backend.openCount(), opens);
    }
}

// The window shows before the first check: start-up only sets the settle timer, and the
// search, its text and the Start button follow when the timer has run.
TEST(ControllerPresence, StartUpLeavesTheFirstCheckToItsTimer) {
    ScenarioHarness h;
    h.embed(kTexts);
    // Start-up returns after queueing one 3000 ms timer. It has not searched or waited yet, and
    // the message and Start stay blank and off.
    UpdateController& c = h.startUpBeforeTimers();
    ASSERT_TRUE(h.initResult);
    EXPECT_EQ(h.window.timerDelays, std::vector<int>{3000});
    EXPECT_EQ(c.presenceChecksPending(), 1);
    EXPECT_TRUE(h.chip.clock.waits().empty()) << "start-up blocked on a wait";
    EXPECT_EQ(h.chip.backend.enumerateCount(), 0) << "start-up searched before showing";
    EXPECT_EQ(h.window.controls.message, "");
    EXPECT_FALSE(h.window.startEnabled());

    // Running the timer performs the search, showing C and enabling Start.
    h.window.runTimers();
    EXPECT_EQ(c.presenceChecksPending(), 0);
    EXPECT_EQ(h.window.controls.message, "C");
    EXPECT_TRUE(h.window.startEnabled());
}

// Each event gets its own check; one whose device settled while an update began
// leaves the device table to the worker.
TEST(ControllerPresence, ChecksRunInOrderAndNeverUnderAWorker) {
    ScenarioHarness h;
    h.embed(kTexts);
    UpdateController& c = h.startUp();
    // Each event queues its own check, so two events leave two pending; both run after the device
    // is detached and so end with D and Start off.
    c.deviceChanged(DeviceChange::Left);
    h.chip.backend.detachAll();
    c.deviceChanged(DeviceChange::Left);
    EXPECT_EQ(c.presenceChecksPending(), 2);
    h.window.runTimers();
    EXPECT_EQ(h.window.controls.message, "D");
    EXPECT_FALSE(h.window.startEnabled());

    ScenarioHarness busy;
    busy.embed(kTexts);
    UpdateController& b = busy.startUp();
    // With the worker held mid-update, an Arrived event sets no timer, calls nothing on the window
    // and does not search.
    busy.window.holdWorker();
    b.startUpdate();
    ASSERT_TRUE(busy.window.waitUntilWorkerHeld());
    const int searches = busy.chip.backend.enumerateCount();
    busy.window.calls.clear();
    b.deviceChanged(DeviceChange::Arrived);
    EXPECT_EQ(busy.window.pendingTimers(), 0u);
    EXPECT_TRUE(busy.window.calls.empty()) << testing::PrintToString(busy.window.calls);
    EXPECT_EQ(busy.chip.backend.enumerateCount(), searches);
    // Releases the worker and handles one posted message so the update finishes before the harness
    // ends.
    busy.window.releaseWorker();
    ASSERT_TRUE(busy.window.pumpOne());
}

// Until a device change has been checked, Start acts on nothing: the device that needed the
// update may have been swapped for one that already has it, and would be programmed again.
TEST(ControllerPresence, StartWaitsUntilTheCheckOfADeviceChangeHasDecided) {
    for (const DeviceChange event : {DeviceChange::Arrived, DeviceChange::Left}) {
        for (const int pressAtMs : {0, 1000, 2900}) {
            SCOPED_TRACE(testing::Message()
                         << "event " << static_cast<int>(event) << ", Start at " << pressAtMs);
            ScenarioHarness h("KZM30220:version=0x0100");
            h.embed(std::string(kTexts) + "ProgramOneTime=1\r\nCurVersion=0x0109\r\n");
            UpdateController& c = h.startUp();
            ASSERT_TRUE(h.window.startEnabled()) << "the first device needs the update";
            // Sets the message to C so the event's effect on it can be seen.
            h.window.controls.message = "C";

            h.chip.backend.detachAll();
            // The replacement device copies the first device's config but with version 0x0109,
            // which equals CurVersion, so it must not be programmed.
            SimConfig updated = h.chip.config;
            updated.userVersion = 0x0109;
            const SimAttachment now = attachSimulatedDevice(h.chip.backend, updated, &h.chip.clock);
            c.deviceChanged(event);
            EXPECT_FALSE(h.window.startEnabled());
            EXPECT_NE(h.window.controls.message, "C") << "the line still says connected";

            h.window.advanceMs(pressAtMs);
            EXPECT_FALSE(h.window.startEnabled());
            c.startUpdate();  // as the window's Enter key or a click that raced the disable
            EXPECT_FALSE(c.updateRunning());
            EXPECT_FALSE(c.programmedOnce());

            // Advances to exactly 3000 ms after the event, when its check runs and finds the
            // updated device: U, with Start off.
            h.window.advanceMs(3000 - pressAtMs);
            EXPECT_EQ(c.presenceChecksPending(), 0);
            EXPECT_EQ(h.window.controls.message, "U");
            EXPECT_FALSE(h.window.startEnabled());
            EXPECT_TRUE(now.device->exchangeLog().empty()) << "the updated device was written to";
        }
    }
}

// Several changes in a row: Start stays off until the last of their checks has decided.
TEST(ControllerPresence, StartStaysOffUntilTheLastPendingCheck) {
    ScenarioHarness h;
    h.embed(kTexts);
    UpdateController& c = h.startUp();
    ASSERT_TRUE(h.window.startEnabled());
    c.deviceChanged(DeviceChange::Left);
    // The Left check is due at 3000 ms and the Arrived check at 5000 ms. At 3500 ms the first has
    // run and found the device (C), but Start stays off until the second runs.
    h.window.advanceMs(2000);
    c.deviceChanged(DeviceChange::Arrived);
    h.window.advanceMs(1500);  // the first check has run, the second waits
    EXPECT_EQ(c.presenceChecksPending(), 1);
    EXPECT_EQ(h.window.controls.message, "C");
    EXPECT_FALSE(h.window.startEnabled());
    h.window.advanceMs(1500);
    EXPECT_TRUE(h.window.startEnabled());
}

TEST(ControllerDeviceInfo, SendsTheRequestAndShowsVidPidAndRev) {
    ScenarioHarness h("KZM30220:inforev=0x1234");
    // An empty embed still turns on embedded mode, which the device-info command needs.
    h.embed("");
    UpdateController& c = h.startUp();
    c.queryDeviceInfo();
    // VID and PID appear as 0x plus four hex digits, and the revision comes from the inforev spec.
    EXPECT_EQ(h.window.controls.deviceInfo, (DeviceInfoTexts{"0x5E1B", "0x4537", "0x1234"}));
    const std::vector<ExchangeRecord> log = h.chip.device->exchangeLog();
    ASSERT_FALSE(log.empty());
    const ExchangeRecord& sent = log.front();
    EXPECT_EQ(sent.direction, ExchangeDirection::HostToDevice);
    const std::vector<uint8_t> request{0x00, 0xAA, 0x55, 0xA5, 0x5A, 0xFF, 0x00, 0x33, 0x01, 0x00};
    // An 8-byte report carries as much of the 64-byte request as fits.
    EXPECT_EQ(sent.bytes, std::vector<uint8_t>(request.begin(), request.begin() + 9));
}

TEST(ControllerDeviceInfo, SmallRevisionShowsTwoDigitsAndFailureEmptiesTheTexts) {
    // The fault spec makes the reply to the first query fail, as the call below notes.
    ScenarioHarness h("KZM30220:inforev=5,fault=readfail@report=2");
    h.embed("");
    UpdateController& c = h.startUp();
    // Pre-filled with old so that a failed query visibly empties the texts.
    h.window.controls.deviceInfo = {"old", "old", "old"};
    c.queryDeviceInfo();  // the reply fails
    EXPECT_EQ(c.deviceInfo(), DeviceInfoTexts{});
    EXPECT_EQ(h.window.controls.deviceInfo, DeviceInfoTexts{});
    c.queryDeviceInfo();
    // A revision of 5 is shown padded to two digits.
    EXPECT_EQ(h.window.controls.deviceInfo.revision, "0x05");

    // With no device attached the query also empties the texts.
    h.chip.backend.detachAll();
    c.queryDeviceInfo();
    EXPECT_EQ(h.window.controls.deviceInfo.vid, "");
}

// Without embedded settings the command sends nothing and calls nothing on the window.
TEST(ControllerDeviceInfo, OnlyInEmbeddedMode) {
    ScenarioHarness h;
    UpdateController& c = h.startUp();
    h.window.calls.clear();
    c.queryDeviceInfo();
    EXPECT_TRUE(h.chip.device->exchangeLog().empty());
    EXPECT_TRUE(h.window.calls.empty()) << testing::PrintToString(h.window.calls);
}

}  // namespace
}  // namespace kzisp::test
