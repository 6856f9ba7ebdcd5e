// How exact the real clock's waits are, and what they cost, with the other core busy: the
// error (how much later than asked a wait ends) at the 50th and 99th percentile and at its
// worst, and the CPU time the waiting thread spends per second of wall time.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "timing/clock.h"

namespace kzisp {
namespace {

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Keeps one core busy for as long as it lives.
class BusyCore {
  public:
    BusyCore()
        : thread_([this] {
              volatile uint64_t sink = 0;
              while (!stop_.load(std::memory_order_relaxed)) sink = sink + 1;
          }) {}
    ~BusyCore() {
        stop_ = true;
        thread_.join();
    }
    BusyCore(const BusyCore&) = delete;
    BusyCore& operator=(const BusyCore&) = delete;

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The update worker asks for nice -10 (engine/update_worker.cpp); the waits are measured
// at the priority the worker gets. The counter "nice" says which one that was.
int takeWorkerPriority() {
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -10);
    errno = 0;
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

double percentile(std::vector<double>& sorted, double p) {
    const auto index = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1));
    return sorted[index];
}

// range(0): the wait in ms; range(1): 0 for delayMs, 1 for ispDelay (2n ms from n = 5).
void BM_WaitError(benchmark::State& state) {
    const int ms = static_cast<int>(state.range(0));
    const bool isp = state.range(1) != 0;
    const uint64_t askedUs = uint64_t(isp ? ispDelayLengthMs(ms) : ms) * 1000;
    const int waits = static_cast<int>(std::max<uint64_t>(30, 2'000'000 / askedUs));  // ~2 s each
    SteadyClock clock;
    BusyCore load;
    std::vector<double> errors;
    double cpu = 0;
    double wall = 0;
    int nice = 0;
    for (auto _ : state) {
        // A thread of its own, so the priority is the measured waits' alone.
        std::thread([&] {
            nice = takeWorkerPriority();
            const double cpuStart = threadCpuSeconds();
            const uint64_t wallStart = clock.nowUs();
            for (int i = 0; i < waits; ++i) {
                const uint64_t start = clock.nowUs();
                if (isp)
                    clock.ispDelay(ms);
                else
                    clock.delayMs(ms);
                errors.push_back(static_cast<double>(clock.nowUs() - start) -
                                 static_cast<double>(askedUs));
            }
            wall += static_cast<double>(clock.nowUs() - wallStart) / 1e6;
            cpu += threadCpuSeconds() - cpuStart;
        }).join();
    }
    std::sort(errors.begin(), errors.end());
    state.counters["waits"] = static_cast<double>(errors.size());
    state.counters["p50_us"] = percentile(errors, 0.50);
    state.counters["p99_us"] = percentile(errors, 0.99);
    state.counters["max_us"] = errors.back();
    state.counters["cpu_per_wall"] = cpu / wall;
    state.counters["nice"] = nice;
}

BENCHMARK(BM_WaitError)
    ->ArgNames({"ms", "isp"})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({5, 0})
    ->Args({10, 0})
    ->Args({100, 0})
    ->Args({5, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace kzisp

BENCHMARK_MAIN();
