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

    std::optional<std::vector<std::string>> enumerate(HidInterfaceClass cls) override {
        return inner_.enumerate(cls);
    }
    HidOpenResult open(const std::string& path, HidOpenMode mode) override;
    std::optional<HidAttributes> peekAttributes(const std::string& path) override {
        return inner_.peekAttributes(path);
    }

  private:
    HidBackend& inner_;
    Observer observer_;
};

// "AA 55 0F": bytes as two upper-case hex digits separated by single spaces.
std::string HexBytes(std::span<const uint8_t> bytes);

}  // namespace kzisp
