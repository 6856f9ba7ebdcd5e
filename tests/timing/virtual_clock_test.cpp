/*
 * Checks that the virtual clock logs each delay and ISP wait in call order and advances its time
 * as the real clock would, and that the steady clock's ISP wait of five or more milliseconds lasts
 * at least twice its length.
 */
#include <gtest/gtest.h>

#include "timing/clock.h"

namespace kzisp {
namespace {

using Kind = VirtualClock::WaitKind;

TEST(VirtualClock, RecordsWaitsAndAdvancesAsTheRealClockWould) {
    VirtualClock clock;
    clock.delayMs(3);
    clock.ispDelay(4);   // below 5: spin only
    clock.ispDelay(10);  // sleep 10, then spin 10
    clock.delayMs(0);
    // The four waits add up to 3 + 4 + (10 + 10) = 27 ms, which nowUs gives in microseconds.
    EXPECT_EQ(clock.nowUs(), (3 + 4 + 20) * 1000u);
    const std::vector<VirtualClock::Wait> expected{
        {Kind::Delay, 3}, {Kind::Isp, 4}, {Kind::Isp, 10}, {Kind::Delay, 0}};
    EXPECT_EQ(clock.waits(), expected);
}

TEST(SteadyClock, IspDelayOfFiveOrMoreLastsAtLeastTwice) {
    SteadyClock clock;
    const uint64_t start = clock.nowUs();
    clock.ispDelay(5);
    EXPECT_GE(clock.nowUs() - start, 10'000u);
    const uint64_t spinStart = clock.nowUs();
    clock.delayMs(1);
    EXPECT_GE(clock.nowUs() - spinStart, 1'000u);
}

}  // namespace
}  // namespace kzisp
