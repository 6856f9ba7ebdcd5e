/*
 * Runs each update on a virtual clock of its own and lets the station's advance() decide how far
 * those clocks may go. A worker's wait adds to its time; once that time reaches the horizon, it
 * blocks in workerWaits until advance() moves the horizon on or release() lets every wait through.
 * advance() waits until each running clock waits at the horizon, then makes that moment the
 * present. On the real clock, advance() only sleeps, and workers get a SteadyClock.
 */
#include "cli/station_clock.h"

#include <algorithm>
#include <limits>

#include "timing/clock.h"

namespace kzisp::cli {

namespace {

// A horizon that no time reaches, so every wait returns at once.
constexpr uint64_t kNoHorizon = std::numeric_limits<uint64_t>::max();

}  // namespace

// One update's clock in virtual time: each wait moves its time on, and a wait that reaches
// the station's horizon holds the update there until the station moves on.
class StationClock::TimelineClock final : public Clock {
  public:
    TimelineClock(StationClock& station, uint64_t startUs) : station_(station), timeUs_(startUs) {}
    // Dropping the clock also takes it off the running set, so the station never waits on a clock
    // that is gone.
    ~TimelineClock() override { station_.forget(this); }

    void delayMs(int n) override { wait(n > 0 ? static_cast<uint64_t>(n) * 1000 : 0); }
    void ispDelay(int n) override { wait(static_cast<uint64_t>(ispDelayLengthMs(n)) * 1000); }
    uint64_t nowUs() const override {
        std::lock_guard lock(station_.mutex_);
        return timeUs_;
    }

  private:
    friend class StationClock;

    void wait(uint64_t us) {
        uint64_t time = 0;
        {
            std::lock_guard lock(station_.mutex_);
            timeUs_ += us;
            time = timeUs_;
        }
        station_.workerWaits(*this, time);
    }

    StationClock& station_;
    uint64_t timeUs_;  // guarded by the station's mutex
};

StationClock::StationClock(bool virtualTime) : virtualTime_(virtualTime) {}

uint64_t StationClock::nowMs() const {
    if (virtualTime_) return virtualNowUs() / 1000;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start_)
                                     .count());
}

uint64_t StationClock::virtualNowUs() const {
    std::lock_guard lock(mutex_);
    return nowUs_;
}

// A worker still listed as waiting for an earlier horizon is about to run on: it counts
// only once it waits at the present one.
bool StationClock::everyWorkerAtHorizon() const {
    // With no running update this is true, and advance() moves straight on.
    return std::all_of(running_.begin(), running_.end(), [this](const TimelineClock* clock) {
        const auto waiting = waiting_.find(clock);
        return waiting != waiting_.end() && waiting->second >= horizonUs_;
    });
}

void StationClock::advance(std::optional<uint64_t> untilMs) {
    std::unique_lock lock(mutex_);
    const auto look = std::chrono::milliseconds(kLookMs);
    if (!virtualTime_) {
        auto deadline = std::chrono::steady_clock::now() + look;
        if (untilMs) deadline = std::min(deadline, start_ + std::chrono::milliseconds(*untilMs));
        changed_.wait_until(lock, deadline, [this] { return workerEndedFlag_; });
        workerEndedFlag_ = false;
        return;
    }
    if (!untilMs || released_) {
        horizonUs_ = kNoHorizon;
        changed_.notify_all();
        changed_.wait_for(lock, look, [this] { return workerEndedFlag_; });
        workerEndedFlag_ = false;
        return;
    }
    // The horizon never goes back: at nowUs_ 1,500,000, a target of 1200 ms keeps it at 1,500,000.
    horizonUs_ = std::max(nowUs_, *untilMs * 1000);
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_ || everyWorkerAtHorizon(); });
    nowUs_ = horizonUs_;
    workerEndedFlag_ = false;
}

std::unique_ptr<Clock> StationClock::workerClock() {
    if (!virtualTime_) return std::make_unique<SteadyClock>();
    std::lock_guard lock(mutex_);
    auto clock = std::make_unique<TimelineClock>(*this, nowUs_);
    // Listed as running before it is returned, so the next advance() waits for it.
    running_.insert(clock.get());
    return clock;
}

void StationClock::workerWaits(const TimelineClock& clock, uint64_t timeUs) {
    std::unique_lock lock(mutex_);
    // A clock exactly at the horizon stops: with the horizon at 2,000,000 µs, a clock at 1,999,000
    // runs on and one at 2,000,000 waits.
    if (released_ || timeUs < horizonUs_) return;
    waiting_[&clock] = timeUs;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_ || timeUs < horizonUs_; });
    waiting_.erase(&clock);
}

void StationClock::workerEnded(const Clock* clock) {
    std::lock_guard lock(mutex_);
    // The scan compares a Clock pointer with the set's TimelineClock pointers. A clock already
    // removed is skipped, yet the flag is still set.
    for (auto it = running_.begin(); it != running_.end(); ++it) {
        if (*it == clock) {
            waiting_.erase(*it);
            running_.erase(it);
            break;
        }
    }
    workerEndedFlag_ = true;
    changed_.notify_all();
}

void StationClock::forget(const TimelineClock* clock) {
    workerEnded(clock);
}

void StationClock::release() {
    std::lock_guard lock(mutex_);
    // Never reset: from now on, advance() takes the no-horizon branch, and each wait returns at
    // once.
    released_ = true;
    changed_.notify_all();
}

}  // namespace kzisp::cli
