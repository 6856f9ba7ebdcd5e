#include "timing/clock.h"

#include <chrono>
#include <thread>

namespace kzisp {

namespace {

using std::chrono::steady_clock;

void spinFor(std::chrono::milliseconds ms) {
    const auto end = steady_clock::now() + ms;
    while (steady_clock::now() <= end) {
    }
}

}  // namespace

void SteadyClock::delayMs(int n) {
    if (n > 0) spinFor(std::chrono::milliseconds(n));
}

void SteadyClock::ispDelay(int n) {
    if (n >= 5) std::this_thread::sleep_for(std::chrono::milliseconds(n));
    if (n > 0) spinFor(std::chrono::milliseconds(n));
}

uint64_t SteadyClock::nowUs() const {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     steady_clock::now().time_since_epoch())
                                     .count());
}

void VirtualClock::delayMs(int n) {
    record(WaitKind::Delay, n, n > 0 ? uint64_t(n) * 1000 : 0);
}

void VirtualClock::ispDelay(int n) {
    const uint64_t ms = n >= 5 ? uint64_t(2 * n) : (n > 0 ? uint64_t(n) : 0);
    record(WaitKind::Isp, n, ms * 1000);
}

uint64_t VirtualClock::nowUs() const {
    std::lock_guard lock(mutex_);
    return nowUs_;
}

void VirtualClock::advanceUs(uint64_t us) {
    std::lock_guard lock(mutex_);
    nowUs_ += us;
}

std::vector<VirtualClock::Wait> VirtualClock::waits() const {
    std::lock_guard lock(mutex_);
    return waits_;
}

void VirtualClock::clearWaits() {
    std::lock_guard lock(mutex_);
    waits_.clear();
}

void VirtualClock::record(WaitKind kind, int n, uint64_t advance) {
    std::lock_guard lock(mutex_);
    waits_.push_back({kind, n});
    nowUs_ += advance;
}

}  // namespace kzisp
