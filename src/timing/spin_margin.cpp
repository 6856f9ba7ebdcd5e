/*
 * Keeps the last kWindow overruns in a ring; the margin is the largest plus kHeadroomUs, clamped
 * to kMinUs through kMaxUs.
 */
#include "timing/spin_margin.h"

#include <algorithm>

namespace kzisp {

void SpinMargin::noteOverrun(uint64_t lateUs) {
    if (lateUs > kMaxUs) return;
    overruns_[next_] = lateUs;
    next_ = (next_ + 1) % kWindow;
    const uint64_t worst = *std::max_element(overruns_.begin(), overruns_.end());
    margin_ = std::clamp(worst + kHeadroomUs, kMinUs, kMaxUs);
}

}  // namespace kzisp
