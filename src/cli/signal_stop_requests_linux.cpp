#include <signal.h>

#include <atomic>

#include "cli/stop_requests.h"

namespace kzisp::cli {

namespace {

// A lock-free counter is all a signal handler may touch.
std::atomic<int> gInterrupts{0};
static_assert(std::atomic<int>::is_always_lock_free);

struct sigaction gPreviousInt {};
struct sigaction gPreviousTerm {};

extern "C" void countInterrupt(int) {
    gInterrupts.fetch_add(1);
}

}  // namespace

SignalStopRequests::SignalStopRequests() {
    gInterrupts.store(0);
    struct sigaction action {};
    action.sa_handler = countInterrupt;
    sigemptyset(&action.sa_mask);
    // The signal may land on a worker thread in the middle of a feature report: restarted,
    // that report goes through. The station looks at the count at its next poll.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &gPreviousInt);
    sigaction(SIGTERM, &action, &gPreviousTerm);
}

SignalStopRequests::~SignalStopRequests() {
    sigaction(SIGINT, &gPreviousInt, nullptr);
    sigaction(SIGTERM, &gPreviousTerm, nullptr);
}

int SignalStopRequests::count(uint64_t) const {
    return gInterrupts.load();
}

}  // namespace kzisp::cli
