/*
 * Polls the interrupt count on its own thread, stops the backend once at the second interrupt, and
 * tells the first two through the callback. The mutex guards the callback, the told count and the
 * ending flag, which the destructor sets before it joins.
 */
#include "cli/interrupt_watch.h"

#include <algorithm>

#include "cli/stop_requests.h"
#include "hid/stoppable_backend.h"

namespace kzisp::cli {

namespace {

constexpr auto kLookEvery = std::chrono::milliseconds(20);

}  // namespace

// thread_ is the last member, so the thread starts only after the others are initialised.
InterruptWatch::InterruptWatch(StopRequests& stop, StoppableBackend& backend)
    : stop_(stop), backend_(backend), thread_([this] { watch(); }) {}

InterruptWatch::~InterruptWatch() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

uint64_t InterruptWatch::elapsedMs() const {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start_)
                                     .count());
}

int InterruptWatch::interrupts() const {
    return stop_.count(elapsedMs());
}

void InterruptWatch::tell(Say say) {
    {
        std::lock_guard lock(mutex_);
        say_ = std::move(say);
    }
    wake_.notify_all();
}

void InterruptWatch::watch() {
    std::unique_lock lock(mutex_);
    while (!ending_) {
        const int interrupts = stop_.count(elapsedMs());
        if (interrupts >= 2 && !backend_.stopped()) backend_.stop();
        while (say_ && told_ < std::min(interrupts, 2)) say_(++told_);
        wake_.wait_for(lock, kLookEvery);
    }
}

}  // namespace kzisp::cli
