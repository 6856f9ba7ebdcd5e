#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "timing/steady_sleep.h"

namespace kzisp {

namespace {

// The kernel may let a sleep run over by the thread's timer slack (50 µs by default); a
// slack of 1 µs makes the sleep end where asked, once per thread that waits.
void tightenTimerSlack() {
    thread_local bool done = false;
    if (done) return;
    done = true;
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

constexpr int kWorkerNice = -10;

// The second field of the thread's schedstat: nanoseconds spent waiting for a core.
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

uint64_t steadyNowUs() {
    using std::chrono::steady_clock;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     steady_clock::now().time_since_epoch())
                                     .count());
}

// steady_clock is CLOCK_MONOTONIC on Linux, so its microseconds are the sleep's deadline.
void sleepUntilSteadyUs(uint64_t deadlineUs) {
    tightenTimerSlack();
    timespec t{};
    t.tv_sec = static_cast<time_t>(deadlineUs / 1'000'000);
    t.tv_nsec = static_cast<long>((deadlineUs % 1'000'000) * 1000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

uint64_t runQueueWaitUs() {
    thread_local RunQueueWait runQueue;
    return runQueue.totalUs();
}

void raiseCurrentThreadPriority() {
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNice);
}

}  // namespace kzisp
