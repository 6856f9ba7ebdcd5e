// The timing seam. Every wait of the protocol and of the programming sequences goes
// through a Clock, so that the real program waits on the steady clock while tests run a
// whole update in virtual time and assert the waits instead of spending them.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace kzisp {

class Clock {
  public:
    virtual ~Clock() = default;

    // Waits n milliseconds; n <= 0 returns at once.
    // Blocks the calling thread. Called from the worker (sequences) and the UI thread.
    virtual void delayMs(int n) = 0;

    // The wait inside ISP operations: for n >= 5 a sleep of n ms followed by a wait of n ms,
    // so a wait of n >= 5 lasts 2n ms; below 5 it lasts n ms.
    virtual void ispDelay(int n) = 0;

    // Microseconds since an arbitrary start; never goes backwards.
    virtual uint64_t nowUs() const = 0;
};

// The real clock: the system's monotonic clock (steady_sleep.h). A wait sleeps until shortly before
// its deadline and spins only the last stretch (SpinMargin: as long as this thread's wake-ups have
// lately run late), so it keeps its accuracy without holding a core.
class SteadyClock final : public Clock {
  public:
    void delayMs(int n) override;
    void ispDelay(int n) override;
    uint64_t nowUs() const override;

    // Waits until the steady clock reaches deadlineUs (a nowUs() value).
    static void waitUntilUs(uint64_t deadlineUs);
};

// The length of the wait ispDelay(n) stands for, in milliseconds.
int64_t ispDelayLengthMs(int n);

// A clock that only advances when waited on, and records every wait. Thread-safe.
class VirtualClock final : public Clock {
  public:
    enum class WaitKind { Delay, Isp };
    struct Wait {
        WaitKind kind;
        int ms;
        bool operator==(const Wait&) const = default;
    };

    void delayMs(int n) override;
    void ispDelay(int n) override;
    uint64_t nowUs() const override;

    // Moves time on without recording a wait (a simulated user or device taking time).
    void advanceUs(uint64_t us);

    std::vector<Wait> waits() const;
    void clearWaits();

  private:
    void record(WaitKind kind, int n, uint64_t advanceUs);

    mutable std::mutex mutex_;
    uint64_t nowUs_ = 0;
    std::vector<Wait> waits_;
};

}  // namespace kzisp
