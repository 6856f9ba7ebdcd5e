// The time of kzisp-cli station: when the devices arrive and leave, when interrupts come,
// and the clock each device's update waits on.
//
// On the real clock the station sleeps between looks at the devices and every update
// waits for real. In virtual time (a simulation that asked for it) the updates run as fast
// as they can, each on a clock of its own that starts at the station's present moment;
// the station moves its own time to its next event only once every running update has
// reached that moment (it then waits there) or ended. So whatever happens at that moment
// (a device arrives or leaves, an interrupt comes) happens while each update is exactly
// as far as it would be on the real clock, and a test sees the same story every run.
//
// Threads: the station's thread calls advance() and workerClock(); worker threads wait on
// their clocks and call workerEnded().
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace kzisp {
class Clock;
}

namespace kzisp::cli {

class StationClock {
  public:
    explicit StationClock(bool virtualTime);
    StationClock(const StationClock&) = delete;
    StationClock& operator=(const StationClock&) = delete;

    bool virtualTime() const { return virtualTime_; }
    // Milliseconds since the station started.
    uint64_t nowMs() const;

    // Moves on to `untilMs`, or for a short look (`kLookMs` on the real clock) when none:
    // returns early when an update ends. Virtual time: see above; with no moment to go to
    // it waits a short real while for an update to end.
    void advance(std::optional<uint64_t> untilMs);

    // A clock for an update starting now.
    std::unique_ptr<Clock> workerClock();
    // An update's end (from its thread): the station no longer waits for `clock`.
    void workerEnded(const Clock* clock);
    // Updates being abandoned: their waits no longer stop at the station's next moment.
    void release();

    // How often the station looks at the devices on the real clock.
    static constexpr uint64_t kLookMs = 200;

  private:
    class TimelineClock;

    // The station's present moment in virtual time, in microseconds.
    uint64_t virtualNowUs() const;
    // The workers' side of virtual time: `clock` has moved to `timeUs`.
    void workerWaits(const TimelineClock& clock, uint64_t timeUs);
    void forget(const TimelineClock* clock);
    bool everyWorkerAtHorizon() const;

    const bool virtualTime_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t nowUs_ = 0;      // virtual time: the station's present moment
    uint64_t horizonUs_ = 0;  // virtual time: how far an update may go before it waits
    bool released_ = false;
    bool workerEndedFlag_ = false;
    std::set<const TimelineClock*> running_;  // the updates' clocks, until their end
    // Those waiting at a horizon, with the time they wait at.
    std::map<const TimelineClock*, uint64_t> waiting_;
};

}  // namespace kzisp::cli
