// How kzisp-cli flash heeds Ctrl-C and SIGTERM, as station does: the first interrupt lets
// the running updates finish, the second stops the backend they run through, so each ends
// between two reports, abandoned. Either way every device's outcome is printed and logged,
// and every serial spent has its line. The watch looks at the interrupts on a thread of
// its own (every 20 ms), as the command's own threads are busy with the updates.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace kzisp {
class StoppableBackend;
}

namespace kzisp::cli {

class StopRequests;

class InterruptWatch {
  public:
    // Tells the user of the first (1) or the second (2) interrupt; runs on the watch's thread.
    using Say = std::function<void(int interrupt)>;

    // `stop` counts its moments in milliseconds from the watch's start.
    InterruptWatch(StopRequests& stop, StoppableBackend& backend);
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;
    ~InterruptWatch();

    // How many interrupts have come since the watch started.
    int interrupts() const;
    // From now on each interrupt, and one that came before, is told through `say`.
    void tell(Say say);

  private:
    void watch();
    uint64_t elapsedMs() const;

    StopRequests& stop_;
    StoppableBackend& backend_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::mutex mutex_;
    std::condition_variable wake_;
    bool ending_ = false;
    Say say_;
    int told_ = 0;
    std::thread thread_;
};

}  // namespace kzisp::cli
