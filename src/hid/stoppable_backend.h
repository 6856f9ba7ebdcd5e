// A view of another backend that can be cut off: once stopped, every open and every
// feature report through it fails at once, as if the devices had been unplugged. The
// updates running through it then end at their next report by their own failure path,
// so they stop between two reports and never in the middle of one.
//
// Thread-safe; stop() may come from any thread while workers exchange reports.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "hid/hid_backend.h"

namespace kzisp {

class StoppableBackend final : public HidBackend {
  public:
    explicit StoppableBackend(HidBackend& inner) : inner_(inner) {}

    void stop() { stopped_.store(true); }
    bool stopped() const { return stopped_.load(); }

    std::vector<HidDeviceInfo> enumerate() override { return inner_.enumerate(); }
    HidOpenResult open(const std::string& path) override;

  private:
    HidBackend& inner_;
    std::atomic<bool> stopped_{false};
};

}  // namespace kzisp
