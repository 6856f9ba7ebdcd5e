/*
 * Implements the Clock seam twice. SteadyClock sleeps most of a wait on the monotonic clock and
 * spins the rest. VirtualClock only records each wait and advances a microsecond counter under a
 * mutex. Both take ispDelay lengths from ispDelayLengthMs.
 */
#include "timing/clock.h"

#include "timing/spin_margin.h"
#include "timing/steady_sleep.h"

namespace kzisp {

int64_t ispDelayLengthMs(int n) {
    if (n <= 0) return 0;
    // Example: n 4 lasts 4 ms, n 5 lasts 10 ms.
    return n >= 5 ? 2 * int64_t(n) : int64_t(n);
}

void SteadyClock::waitUntilUs(uint64_t deadlineUs) {
    // Each waiting thread learns its own wake-up delay: the update workers and the UI
    // thread run at different priorities.
    thread_local SpinMargin margin;
    const uint64_t now = steadyNowUs();
    if (now >= deadlineUs) return;
    // A wait no longer than the margin skips the sleep and spins all the way.
    if (deadlineUs - now > margin.marginUs()) {
        const uint64_t wakeUs = deadlineUs - margin.marginUs();
        const uint64_t queuedBefore = runQueueWaitUs();
        sleepUntilSteadyUs(wakeUs);
        const uint64_t woke = steadyNowUs();
        const uint64_t queued = runQueueWaitUs() - queuedBefore;
        const uint64_t late = woke > wakeUs ? woke - wakeUs : 0;
        // Only lateness not spent queued for a core is noted: a wake 300 µs late with 250 µs
        // queued notes 50. Where the queue count is 0, all of the lateness counts.
        margin.noteOverrun(late > queued ? late - queued : 0);
    }
    // Also covers a sleep that returned early.
    while (steadyNowUs() < deadlineUs) {
    }
}

void SteadyClock::delayMs(int n) {
    if (n > 0) waitUntilUs(steadyNowUs() + uint64_t(n) * 1000);
}

void SteadyClock::ispDelay(int n) {
    const int64_t ms = ispDelayLengthMs(n);
    if (ms > 0) waitUntilUs(steadyNowUs() + uint64_t(ms) * 1000);
}

uint64_t SteadyClock::nowUs() const {
    return steadyNowUs();
}

void VirtualClock::delayMs(int n) {
    record(WaitKind::Delay, n, n > 0 ? uint64_t(n) * 1000 : 0);
}

void VirtualClock::ispDelay(int n) {
    // n ≤ 0 records the wait but advances 0; n 5 records 5 and advances 10000 µs.
    record(WaitKind::Isp, n, uint64_t(ispDelayLengthMs(n)) * 1000);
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
    // Recording and advancing under one lock means nowUs never sees a wait without its time.
    nowUs_ += advance;
}

}  // namespace kzisp
