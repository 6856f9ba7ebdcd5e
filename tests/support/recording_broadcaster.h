// A status broadcaster that keeps every broadcast, for the controller and window tests.
#pragma once

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "services/desktop_services.h"

namespace kzisp::test {

class RecordingBroadcaster final : public StatusBroadcaster {
  public:
    void broadcast(uint32_t wParam, uint32_t lParam) override {
        std::lock_guard lock(mutex_);
        calls_.emplace_back(wParam, lParam);
    }
    std::vector<std::pair<uint32_t, uint32_t>> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::pair<uint32_t, uint32_t>> calls_;
};

}  // namespace kzisp::test
