// What tells kzisp-cli station to stop: Ctrl-C (SIGINT) or SIGTERM (on Windows Ctrl-C,
// Ctrl-Break or closing the console; signal_stop_requests_<platform>.cpp), counted by a signal
// handler, or in tests interrupts that come at set moments of the station's time.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kzisp::cli {

class StopRequests {
  public:
    virtual ~StopRequests() = default;
    // How many interrupts have come by the station's moment `nowMs`.
    virtual int count(uint64_t nowMs) const = 0;
    // The next moment after `nowMs` an interrupt is due; none when they come unannounced.
    virtual std::optional<uint64_t> nextAfter(uint64_t nowMs) const = 0;
};

// SIGINT and SIGTERM, for as long as it lives (the previous handlers come back after).
class SignalStopRequests final : public StopRequests {
  public:
    SignalStopRequests();
    ~SignalStopRequests() override;
    SignalStopRequests(const SignalStopRequests&) = delete;
    SignalStopRequests& operator=(const SignalStopRequests&) = delete;

    int count(uint64_t nowMs) const override;
    std::optional<uint64_t> nextAfter(uint64_t) const override { return std::nullopt; }
};

// Interrupts at the given moments of station time (milliseconds from its start).
class ScheduledStopRequests final : public StopRequests {
  public:
    explicit ScheduledStopRequests(std::vector<uint64_t> atMs) : atMs_(std::move(atMs)) {}

    int count(uint64_t nowMs) const override;
    std::optional<uint64_t> nextAfter(uint64_t nowMs) const override;

  private:
    std::vector<uint64_t> atMs_;
};

}  // namespace kzisp::cli
