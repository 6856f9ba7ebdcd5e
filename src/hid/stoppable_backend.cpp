/*
 * Wraps every opened handle so that each setFeature and getFeature checks the backend's stop flag
 * before reaching the device. open() refuses outright once the backend is stopped.
 */
#include "hid/stoppable_backend.h"

#include <memory>

namespace kzisp {

namespace {

class StoppableHandle final : public HidHandle {
  public:
    StoppableHandle(std::unique_ptr<HidHandle> inner, const std::atomic<bool>& stopped)
        : inner_(std::move(inner)), stopped_(stopped) {}

    HidStatus setFeature(std::span<const uint8_t> report) override {
        if (stopped_.load()) return hidFailure(HidError::Stopped);
        return inner_->setFeature(report);
    }
    HidStatus getFeature(std::span<uint8_t> report) override {
        if (stopped_.load()) return hidFailure(HidError::Stopped);
        return inner_->getFeature(report);
    }

  private:
    std::unique_ptr<HidHandle> inner_;
    // Refers to the backend's own flag, so a stop after opening still reaches the handle, and the
    // handle must not outlive the StoppableBackend that made it.
    const std::atomic<bool>& stopped_;
};

}  // namespace

HidOpenResult StoppableBackend::open(const std::string& path) {
    if (stopped()) return {nullptr, HidError::Stopped};
    HidOpenResult opened = inner_.open(path);
    if (opened.handle)
        opened.handle = std::make_unique<StoppableHandle>(std::move(opened.handle), stopped_);
    return opened;
}

}  // namespace kzisp
