// A virtual HID device for transport and protocol tests: a fixed identity, a record of
// every report the host sent, and replies served from a script (then zero reports).
#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "sim/virtual_hid_device.h"

namespace kzisp::test {

class ScriptedHidDevice final : public VirtualHidDevice {
  public:
    ScriptedHidDevice(uint16_t vid, uint16_t pid, uint16_t featureLength,
                      uint16_t version = 0x0100) {
        attributes_.vendorId = vid;
        attributes_.productId = pid;
        attributes_.versionNumber = version;
        caps_.featureReportByteLength = featureLength;
    }

    HidAttributes attributes() const override { return attributes_; }
    HidCaps caps() const override { return caps_; }
    std::vector<uint8_t> featureValueReportIds() const override { return reportIds_; }

    // Feature value caps with these report IDs (the search takes the first).
    void setFeatureReportIds(std::vector<uint8_t> ids) {
        reportIds_ = std::move(ids);
        caps_.numberFeatureValueCaps = static_cast<uint16_t>(reportIds_.size());
    }
    void setCaps(const HidCaps& caps) { caps_ = caps; }

    // Queues the payload of the next report read (report ID 0 is put in front).
    void queueReply(std::vector<uint8_t> payload) {
        std::lock_guard lock(mutex_);
        replies_.push_back(std::move(payload));
    }
    void failNextSends(int n) { failSends_ = n; }
    void failNextReads(int n) { failReads_ = n; }

    // Every report the host set, whole (report ID first), in order.
    std::vector<std::vector<uint8_t>> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    int readCount() const { return reads_; }

    bool onSetFeature(std::span<const uint8_t> report) override {
        std::lock_guard lock(mutex_);
        if (failSends_ > 0) {
            --failSends_;
            return false;
        }
        sent_.emplace_back(report.begin(), report.end());
        return true;
    }

    bool onGetFeature(std::span<uint8_t> report) override {
        std::lock_guard lock(mutex_);
        if (failReads_ > 0) {
            --failReads_;
            return false;
        }
        ++reads_;
        std::fill(report.begin() + 1, report.end(), uint8_t{0});
        if (!replies_.empty()) {
            const std::vector<uint8_t>& payload = replies_.front();
            for (std::size_t i = 0; i < payload.size() && i + 1 < report.size(); ++i) {
                report[i + 1] = payload[i];
            }
            replies_.pop_front();
        }
        return true;
    }

  private:
    mutable std::mutex mutex_;
    HidAttributes attributes_;
    HidCaps caps_;
    std::vector<uint8_t> reportIds_;
    std::deque<std::vector<uint8_t>> replies_;
    std::vector<std::vector<uint8_t>> sent_;
    int failSends_ = 0;
    int failReads_ = 0;
    int reads_ = 0;
};

}  // namespace kzisp::test
