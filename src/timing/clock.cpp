#include "timing/clock.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "timing/spin_margin.h"

namespace kzisp {

namespace {

using std::chrono::steady_clock;

uint64_t steadyNowUs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     steady_clock::now().time_since_epoch())
                                     .count());
}

// The kernel may let a sleep run over by the thread's timer slack (50 µs by default); a
// slack of 1 µs makes the sleep end where asked, once per thread that waits.
void tightenTimerSlack() {
    thread_local bool done = false;
    if (done) return;
    done = true;
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

// steady_clock is CLOCK_MONOTONIC on Linux, so its microseconds are the sleep's deadline.
void sleepUntilUs(uint64_t us) {
    timespec t{};
    t.tv_sec = static_cast<time_t>(us / 1'000'000);
    t.tv_nsec = static_cast<long>((us % 1'000'000) * 1000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

// Microseconds this thread has spent ready to run while other threads held the core (the
// second field of its schedstat); 0 where the kernel keeps no such count. A sleep that ends
// late because the core was busy is not made punctual by spinning, only by giving the core
// back sooner, so the spin margin leaves that part out.
class RunQueueWait {
  public:
    RunQueueWait() : fd_(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}
    ~RunQueueWait() {
        if (fd_ >= 0) ::close(fd_);
    }
    RunQueueWait(const RunQueueWait&) = delete;
    RunQueueWait& operator=(const RunQueueWait&) = delete;

    uint64_t totalUs() const {
        if (fd_ < 0) return 0;
        char text[96];
        const ssize_t n = ::pread(fd_, text, sizeof text - 1, 0);
        if (n <= 0) return 0;
        text[n] = '\0';
        char* end = nullptr;
        (void)std::strtoull(text, &end, 10);  // time on the core
        return std::strtoull(end, nullptr, 10) / 1000;
    }

  private:
    int fd_;
};

}  // namespace

int64_t ispDelayLengthMs(int n) {
    if (n <= 0) return 0;
    return n >= 5 ? 2 * int64_t(n) : int64_t(n);
}

void SteadyClock::waitUntilUs(uint64_t deadlineUs) {
    // Each waiting thread learns its own wake-up delay: the update workers and the UI
    // thread run at different priorities.
    thread_local SpinMargin margin;
    thread_local RunQueueWait runQueue;
    const uint64_t now = steadyNowUs();
    if (now >= deadlineUs) return;
    if (deadlineUs - now > margin.marginUs()) {
        tightenTimerSlack();
        const uint64_t wakeUs = deadlineUs - margin.marginUs();
        const uint64_t queuedBefore = runQueue.totalUs();
        sleepUntilUs(wakeUs);
        const uint64_t woke = steadyNowUs();
        const uint64_t queued = runQueue.totalUs() - queuedBefore;
        const uint64_t late = woke > wakeUs ? woke - wakeUs : 0;
        margin.noteOverrun(late > queued ? late - queued : 0);
    }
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
    nowUs_ += advance;
}

}  // namespace kzisp
