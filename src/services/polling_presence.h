// Device presence by looking again and again: the source where no udev daemon sends events
// (the station, a machine or container without udev, Windows). The owner looks on its own
// clock (real or virtual) and hears of the changes through the callback, on its own thread.
//
// A path seen for the first time arrives. A known path that is missing leaves only after it
// has stayed missing for `goneAfterMs`: a device that re-enumerates (into its boot loader,
// or back into its firmware after an update) is gone from its place for a moment and must
// not count as a new arrival. A held path never leaves (its device is being programmed);
// released, its absence counts from the next look.
//
// Threads: one thread owns it and calls every method; the callback runs inside look().
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "services/desktop_services.h"

namespace kzisp {

class PollingPresence final : public DevicePresence {
  public:
    // The paths of the devices that count, as they are now.
    using Lister = std::function<std::vector<std::string>()>;
    // What the first look finds: arrivals (the station programs what is already there), or
    // where things stand, with no event (the window has checked for itself at start-up).
    enum class FirstLook { Arrivals, Silent };

    static constexpr uint64_t kGoneAfterMs = 2000;

    PollingPresence(Lister present, FirstLook first, uint64_t goneAfterMs = kGoneAfterMs);

    // Takes the callback; always true.
    bool start(Callback callback) override;
    void stop() override;

    // Lists the devices at `nowMs` and reports what changed since the last look. Does
    // nothing before start() or after stop().
    void look(uint64_t nowMs);
    void hold(const std::string& path, bool held);
    // The moment a missing path will have been gone long enough to leave, if any.
    std::optional<uint64_t> nextDue() const;

  private:
    struct Known {
        bool held = false;
        std::optional<uint64_t> missingSinceMs;
    };

    Lister present_;
    const uint64_t goneAfterMs_;
    bool firstLook_;
    bool silentFirst_;
    Callback callback_;
    std::map<std::string, Known> known_;
};

}  // namespace kzisp
