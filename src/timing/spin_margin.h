// How long before a deadline a waiting thread should stop sleeping and start spinning.
// A sleep ends late by however long the kernel takes to run the woken thread again: a few
// microseconds on a quiet machine, hundreds on a virtual machine whose idle CPU the host
// has parked. The margin follows what the thread's recent sleeps overran, so a machine
// that wakes promptly spins for almost nothing and a slow waker spins long enough to stay
// on time. The caller leaves out the time the woken thread waited for a core held by other
// threads: spinning longer would only hold that core longer (several updates on few cores).
#pragma once

#include <array>
#include <cstdint>

namespace kzisp {

class SpinMargin {
  public:
    // Never less: a wake-up always costs something, and the first waits have no history.
    static constexpr uint64_t kMinUs = 50;
    // Never more: at this length a 1 ms wait is all spin. A sleep that overran by more
    // than this is not counted: no spin could have made it punctual (a machine with more
    // runnable threads than cores, a virtual CPU the host has parked), and spinning for it
    // would only take a core from whatever is keeping this thread waiting.
    static constexpr uint64_t kMaxUs = 1000;
    // Headroom over the largest recent overrun.
    static constexpr uint64_t kHeadroomUs = 20;
    // Sleeps remembered: the margin forgets a burst of load after this many waits.
    static constexpr std::size_t kWindow = 64;

    // The margin for the next wait.
    uint64_t marginUs() const { return margin_; }
    // How late (µs) the last sleep ended after the time it asked to end at.
    void noteOverrun(uint64_t lateUs);

  private:
    std::array<uint64_t, kWindow> overruns_{};
    std::size_t next_ = 0;
    uint64_t margin_ = kMinUs;
};

}  // namespace kzisp
