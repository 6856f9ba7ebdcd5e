#include <windows.h>
// After windows.h: timeBeginPeriod.
#include <mmsystem.h>

#include "timing/steady_sleep.h"

namespace kzisp {

namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

uint64_t counterFrequency() {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return static_cast<uint64_t>(frequency.QuadPart);
}

// One timer per waiting thread. Windows 10 1803 and later offer a high-resolution waitable
// timer that wakes within a few hundred µs; where it is missing, the system timer is set to
// 1 ms once for the process and the wait falls back to Sleep.
class ThreadTimer {
  public:
    ThreadTimer()
        : timer_(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                        TIMER_ALL_ACCESS)) {
        if (timer_ == nullptr) {
            static const bool periodSet = timeBeginPeriod(1) == TIMERR_NOERROR;
            (void)periodSet;
        }
    }
    ~ThreadTimer() {
        if (timer_ != nullptr) CloseHandle(timer_);
    }
    ThreadTimer(const ThreadTimer&) = delete;
    ThreadTimer& operator=(const ThreadTimer&) = delete;

    void sleepUs(uint64_t us) {
        if (timer_ != nullptr) {
            LARGE_INTEGER due{};
            due.QuadPart = -static_cast<LONGLONG>(us * 10);  // relative, in 100 ns
            if (SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) {
                WaitForSingleObject(timer_, INFINITE);
                return;
            }
        }
        // Sleep(n) may oversleep by up to a tick: sleep whole ms short of the deadline.
        if (us >= 2000) Sleep(static_cast<DWORD>(us / 1000 - 1));
    }

  private:
    HANDLE timer_;
};

}  // namespace

uint64_t steadyNowUs() {
    static const uint64_t frequency = counterFrequency();
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
    const uint64_t ticks = static_cast<uint64_t>(count.QuadPart);
    return ticks / frequency * 1'000'000 + ticks % frequency * 1'000'000 / frequency;
}

void sleepUntilSteadyUs(uint64_t deadlineUs) {
    thread_local ThreadTimer timer;
    const uint64_t now = steadyNowUs();
    if (deadlineUs > now) timer.sleepUs(deadlineUs - now);
}

// Windows keeps no per-thread count of time spent waiting for a core.
uint64_t runQueueWaitUs() {
    return 0;
}

void raiseCurrentThreadPriority() {
    (void)SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
}

}  // namespace kzisp
