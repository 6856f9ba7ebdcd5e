// The controller on a real session bus: its exit broadcast reaches a listener, and the two
// methods other programs call reach the controller. Runs under dbus-run-session (ctest
// entry controller_dbus_round_trip); elsewhere it skips.
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "controller/update_controller.h"
#include "controller/window_port.h"
#include "desktop/desktop_bus_linux.h"
#include "scenario_harness.h"

namespace kzisp::test {
namespace {

struct Heard {
    std::string name;
    uint32_t wParam = 0;
    uint32_t lParam = 0;
    int count = 0;
};

int onBroadcast(sd_bus_message* message, void* userdata, sd_bus_error*) {
    const char* name = nullptr;
    auto* heard = static_cast<Heard*>(userdata);
    if (sd_bus_message_read(message, "suu", &name, &heard->wParam, &heard->lParam) >= 0) {
        heard->name = name;
        ++heard->count;
    }
    return 0;
}

bool callMethod(sd_bus* peer, const char* method) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int r = sd_bus_call_method(peer, kDesktopBusName, kDesktopObjectPath, kDesktopInterface,
                                     method, &error, &reply, "");
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    return r >= 0;
}

TEST(ControllerOnTheDesktopBus, ExitIsHeardAndTheMethodsReachTheController) {
    if (std::getenv("KZISP_DBUS_SESSION_TEST") == nullptr)
        GTEST_SKIP() << "runs under dbus-run-session (ctest -R controller_dbus)";
    ScenarioHarness h;
    DbusDesktopBus bus;
    ASSERT_TRUE(bus.openSession());
    sd_bus* peer = nullptr;
    ASSERT_GE(sd_bus_open_user(&peer), 0);
    Heard heard;
    ASSERT_GE(sd_bus_match_signal(peer, nullptr, nullptr, kDesktopObjectPath, kDesktopInterface,
                                  kNotifyBroadcastSignal, onBroadcast, &heard),
              0);

    UpdateController controller(ControllerServices{h.window, h.chip.backend, h.chip.clock, bus,
                                                   h.power, PrivateTempFolder(h.base), nullptr,
                                                   "kzisp"});
    ASSERT_TRUE(controller.startUp());
    // The processing thread stands in for the UI thread: the controller is used only there
    // while the test thread waits for its calls to be answered.
    ASSERT_TRUE(bus.serve(
        {[&] { controller.restoreSavedControls(); }, [&] { controller.noteFirmwareUpdated(); }}));
    std::atomic<bool> stop{false};
    std::thread ui([&] {
        while (!stop) {
            bus.wait(50);
            bus.processPending();
        }
    });
    EXPECT_TRUE(callMethod(peer, kFwUpdatedMethod));
    EXPECT_TRUE(callMethod(peer, kIspStageMethod));
    stop = true;
    ui.join();
    EXPECT_TRUE(controller.fwUpdatedNotice());
    // IspStage applied the saved state (nothing saved yet): every state control disabled.
    EXPECT_EQ(controller.controls(), ControlState{});
    EXPECT_FALSE(h.window.controls.loadFileEnabled);

    controller.requestExit();
    for (int round = 0; round < 100 && heard.count == 0; ++round) {
        while (sd_bus_process(peer, nullptr) > 0) {
        }
        if (heard.count == 0) sd_bus_wait(peer, 100000);
    }
    EXPECT_EQ(heard.count, 1);
    EXPECT_EQ(heard.name, kNotifyBroadcastName);
    EXPECT_EQ(heard.wParam, 1u);
    EXPECT_EQ(heard.lParam, 0u);
    sd_bus_flush_close_unref(peer);
}

}  // namespace
}  // namespace kzisp::test
