#include "timing/spin_margin.h"

#include <gtest/gtest.h>

namespace kzisp {
namespace {

TEST(SpinMargin, FollowsTheWorstRecentOverrunWithinItsBounds) {
    SpinMargin margin;
    EXPECT_EQ(margin.marginUs(), SpinMargin::kMinUs);

    // Punctual wake-ups keep the floor.
    for (int i = 0; i < 10; ++i) margin.noteOverrun(3);
    EXPECT_EQ(margin.marginUs(), SpinMargin::kMinUs);

    // One late wake-up raises the margin to cover it, plus headroom.
    margin.noteOverrun(200);
    EXPECT_EQ(margin.marginUs(), 200 + SpinMargin::kHeadroomUs);

    // Up to the cap; a wake-up later than any spin could repair leaves the margin alone.
    margin.noteOverrun(SpinMargin::kMaxUs);
    EXPECT_EQ(margin.marginUs(), SpinMargin::kMaxUs);
    SpinMargin quiet;
    quiet.noteOverrun(50'000);
    EXPECT_EQ(quiet.marginUs(), SpinMargin::kMinUs);
}

TEST(SpinMargin, ForgetsABurstOfLoadAfterAWindowOfQuietWaits) {
    SpinMargin margin;
    margin.noteOverrun(400);
    for (std::size_t i = 0; i + 1 < SpinMargin::kWindow; ++i) margin.noteOverrun(0);
    EXPECT_EQ(margin.marginUs(), 400 + SpinMargin::kHeadroomUs) << "still inside the window";
    margin.noteOverrun(0);
    EXPECT_EQ(margin.marginUs(), SpinMargin::kMinUs);
}

}  // namespace
}  // namespace kzisp
