// A HidBackend decorator that reports the payload of every feature report moved through
// it, for front ends that show the exchange (kzisp-cli --verbose). The report ID byte is
// not part of what it reports.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "hid/hid_backend.h"

namespace kzisp {

enum class FeatureDirection { Sent, Received };

class TracingHidBackend final : public HidBackend {
  public:
    // Called on the thread that moves the report, for reports that went through only.
    using Observer = std::function<void(FeatureDirection, std::span<const uint8_t> payload)>;

    TracingHidBackend(HidBackend& inner, Observer observer)
        : inner_(inner), observer_(std::move(observer)) {}

    std::vector<HidDeviceInfo> enumerate() override { return inner_.enumerate(); }
    HidOpenResult open(const std::string& path) override;

  private:
    HidBackend& inner_;
    Observer observer_;
};

// "AA 55 0F": bytes as two upper-case hex digits separated by single spaces.
std::string hexBytes(std::span<const uint8_t> bytes);

}  // namespace kzisp
