// The station's time: on the real clock a look at the devices waits its interval (an idle
// station must not spin); in virtual time an update runs up to the station's next moment
// and waits there until the station moves on.
#include "cli/station_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "timing/clock.h"

namespace kzisp::cli {
namespace {

TEST(StationClockTest, OnTheRealClockALookWaitsItsIntervalOrTheMomentAsked) {
    StationClock clock(false);
    const auto start = std::chrono::steady_clock::now();
    clock.advance(std::nullopt);
    EXPECT_GE(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(StationClock::kLookMs));
    const uint64_t now = clock.nowMs();
    clock.advance(now + 30);
    EXPECT_GE(clock.nowMs(), now + 30);
}

TEST(StationClockTest, InVirtualTimeAnUpdateWaitsAtTheStationsNextMoment) {
    StationClock station(true);
    std::unique_ptr<Clock> worker = station.workerClock();
    std::atomic<int> waits{0};
    std::thread update([&] {
        for (int i = 0; i < 4; ++i) {
            worker->delayMs(1000);
            ++waits;
        }
        station.workerEnded(worker.get());
    });
    // The update runs until its time reaches 1.5 s: its second wait holds there.
    station.advance(1500);
    EXPECT_EQ(station.nowMs(), 1500u);
    EXPECT_EQ(waits.load(), 1);
    EXPECT_EQ(worker->nowUs(), 2'000'000u);
    station.advance(3000);
    EXPECT_EQ(station.nowMs(), 3000u);
    EXPECT_EQ(waits.load(), 2);
    EXPECT_EQ(worker->nowUs(), 3'000'000u);
    // Released (updates abandoned), it runs to its end without the station.
    station.release();
    update.join();
    EXPECT_EQ(waits.load(), 4);
    EXPECT_EQ(worker->nowUs(), 4'000'000u);
}

}  // namespace
}  // namespace kzisp::cli
