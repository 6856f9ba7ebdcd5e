/*
 * Tests DbusDesktopBus, the sd-bus wrapper that broadcasts status signals and serves the IspStage
 * and FwUpdated methods. Without a connection every call fails or does nothing. The session tests
 * skip unless KZISP_DBUS_SESSION_TEST is set. They open a second user-bus connection as a peer,
 * which listens for the broadcast signal or calls the service's methods while the service is
 * driven by wait and processPending.
 */
#include "desktop/desktop_bus_linux.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace kzisp {
namespace {

TEST(DbusDesktopBus, WithoutABusEverythingIsAQuietNoOp) {
    DbusDesktopBus bus;
    // An address with no bus behind it fails to connect, and the calls below check the unconnected
    // state: broadcast returns quietly, and fd, wait and processPending report -1 or false.
    EXPECT_FALSE(bus.openAddress("unix:path=/nonexistent/kzisp-no-bus"));
    EXPECT_FALSE(bus.connected());
    bus.broadcast(1, 0);
    EXPECT_FALSE(bus.serve({[] {}, [] {}}));
    EXPECT_EQ(bus.fd(), -1);
    EXPECT_FALSE(bus.wait(0));
    EXPECT_EQ(bus.processPending(), -1);
}

// The session tests need a bus of their own: the desktop_dbus_round_trip ctest entry runs
// them under dbus-run-session, which is the only place they run.
class DbusDesktopBusSession : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("KZISP_DBUS_SESSION_TEST") == nullptr)
            GTEST_SKIP() << "runs under dbus-run-session (ctest -R desktop_dbus)";
        // The peer is a separate connection, so messages between it and the service really cross
        // the bus.
        ASSERT_GE(sd_bus_open_user(&peer_), 0) << "no session bus under dbus-run-session";
        ASSERT_TRUE(service_.openSession());
    }
    void TearDown() override { sd_bus_flush_close_unref(peer_); }

    // Drives the peer connection until `done` or a generous bound of rounds has passed.
    template <typename Done>
    void pumpPeer(Done done) {
        // Each round drains what sd_bus_process has ready, then waits up to 100000 microseconds;
        // 100 rounds bound the test at roughly ten seconds if a message never arrives.
        for (int round = 0; round < 100 && !done(); ++round) {
            while (sd_bus_process(peer_, nullptr) > 0) {
            }
            if (!done()) sd_bus_wait(peer_, 100000);
        }
    }

    sd_bus* peer_ = nullptr;
    DbusDesktopBus service_;
};

struct Heard {
    std::string name;
    uint32_t code;
    uint32_t detail;
};

int onBroadcast(sd_bus_message* message, void* userdata, sd_bus_error*) {
    const char* name = nullptr;
    uint32_t code = 0;
    uint32_t detail = 0;
    // The signal carries a string and two uint32 values; a message that does not read as that is
    // dropped without being recorded.
    if (sd_bus_message_read(message, "suu", &name, &code, &detail) < 0) return 0;
    static_cast<std::vector<Heard>*>(userdata)->push_back({name, code, detail});
    return 0;
}

TEST_F(DbusDesktopBusSession, ListenersHearEveryBroadcastInOrder) {
    std::vector<Heard> heard;
    ASSERT_GE(sd_bus_match_signal(peer_, nullptr, nullptr, kDesktopObjectPath, kDesktopInterface,
                                  kNotifyBroadcastSignal, onBroadcast, &heard),
              0);
    service_.broadcast(14, 0);
    service_.broadcast(1, 0);
    // The extreme values check that code and detail cross the bus as full unsigned 32-bit numbers.
    service_.broadcast(0xFFFFFFFFu, 0x80000001u);
    pumpPeer([&] { return heard.size() >= 3; });
    ASSERT_EQ(heard.size(), 3u);
    for (const auto& h : heard) EXPECT_EQ(h.name, kNotifyBroadcastName);
    EXPECT_EQ(heard[0].code, 14u);
    EXPECT_EQ(heard[1].code, 1u);
    EXPECT_EQ(heard[0].detail, 0u);
    EXPECT_EQ(heard[2].code, 0xFFFFFFFFu);
    EXPECT_EQ(heard[2].detail, 0x80000001u);
}

TEST_F(DbusDesktopBusSession, MethodsReachTheirHandlersBeforeTheCallerIsAnswered) {
    std::atomic<int> ispStage{0};
    std::atomic<int> fwUpdated{0};
    ASSERT_TRUE(service_.serve({[&] { ++ispStage; }, [&] { ++fwUpdated; }}));

    std::atomic<bool> stop{false};
    // sd_bus_call_method blocks the test thread until the reply comes, so the service must be
    // processed on another thread or every call would time out.
    std::thread processing([&] {
        while (!stop) {
            service_.wait(50);
            service_.processPending();
            service_.broadcast(5, 0);  // the worker's broadcasts go on meanwhile
        }
    });

    auto call = [&](const char* method) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        const int r = sd_bus_call_method(peer_, kDesktopBusName, kDesktopObjectPath,
                                         kDesktopInterface, method, &error, &reply, "");
        const std::string name = error.name != nullptr ? error.name : "";
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
        // Returns "" on success, otherwise the error name, or "failed" when the error has no name.
        return r >= 0 ? std::string() : name.empty() ? std::string("failed") : name;
    };
    EXPECT_EQ(call(kIspStageMethod), "");
    EXPECT_EQ(ispStage.load(), 1);
    EXPECT_EQ(fwUpdated.load(), 0);
    EXPECT_EQ(call(kFwUpdatedMethod), "");
    EXPECT_EQ(call(kFwUpdatedMethod), "");
    EXPECT_EQ(fwUpdated.load(), 2);

    // Calls the object does not take are refused by the bus library, not handled.
    EXPECT_EQ(call("Shutdown"), "org.freedesktop.DBus.Error.UnknownMethod");
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // IspStage called with an argument does not match the method's empty signature, so the call
    // fails and the handler count stays at 1.
    EXPECT_LT(sd_bus_call_method(peer_, kDesktopBusName, kDesktopObjectPath, kDesktopInterface,
                                 kIspStageMethod, &error, &reply, "u", 7u),
              0);
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    EXPECT_EQ(ispStage.load(), 1);

    stop = true;
    processing.join();
}

TEST_F(DbusDesktopBusSession, ASecondCopyQueuesForTheName) {
    ASSERT_TRUE(service_.serve({[] {}, [] {}}));
    DbusDesktopBus second;
    ASSERT_TRUE(second.openSession());
    // A second connection can still serve while the first holds the name, because it queues for
    // it. Serving twice on one connection fails.
    EXPECT_TRUE(second.serve({[] {}, [] {}}));
    EXPECT_FALSE(second.serve({[] {}, [] {}}));  // one object per connection
}

}  // namespace
}  // namespace kzisp
