/*
 * Wraps each opened handle so that, after a successful feature transfer, the observer sees the
 * report buffer without its first byte. hexBytes formats such payloads for display.
 */
#include "hid/tracing_backend.h"

#include <string>

namespace kzisp {

namespace {

class TracingHandle final : public HidHandle {
  public:
    TracingHandle(std::unique_ptr<HidHandle> inner, const TracingHidBackend::Observer& observer)
        : inner_(std::move(inner)), observer_(observer) {}

    HidStatus setFeature(std::span<const uint8_t> report) override {
        HidStatus status = inner_->setFeature(report);
        // The empty check keeps subspan(1) in range, and a failed transfer is never reported.
        if (status.ok() && !report.empty()) observer_(FeatureDirection::Sent, report.subspan(1));
        return status;
    }
    HidStatus getFeature(std::span<uint8_t> report) override {
        HidStatus status = inner_->getFeature(report);
        // The observer gets the whole buffer past its first byte, at the size the caller
        // allocated.
        if (status.ok() && !report.empty())
            observer_(FeatureDirection::Received, report.subspan(1));
        return status;
    }

  private:
    std::unique_ptr<HidHandle> inner_;
    const TracingHidBackend::Observer& observer_;
};

}  // namespace

HidOpenResult TracingHidBackend::open(const std::string& path) {
    HidOpenResult result = inner_.open(path);
    // With no observer set, handles are returned unwrapped.
    if (result.handle && observer_) {
        result.handle = std::make_unique<TracingHandle>(std::move(result.handle), observer_);
    }
    return result;
}

std::string hexBytes(std::span<const uint8_t> bytes) {
    // Empty input gives an empty string; a space goes before every byte except the first.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const uint8_t b : bytes) {
        if (!text.empty()) text += ' ';
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

}  // namespace kzisp
