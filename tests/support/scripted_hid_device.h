// A virtual HID device for transport and protocol tests: a fixed identity, a record of
// every report the host sent, and replies served from a script (then zero reports).
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "sim/sim_report_descriptor.h"
#include "sim/virtual_hid_device.h"

namespace kzisp::test {

class ScriptedHidDevice final : public VirtualHidDevice {
  public:
    // A vendor device with one feature report of featureLength - 1 payload bytes, no ID.
    ScriptedHidDevice(uint16_t vid, uint16_t pid, uint16_t featureLength, uint16_t version = 0x0100)
        : featureLength_(featureLength) {
        info_.vendorId = vid;
        info_.productId = pid;
        info_.version = version;
        info_.reportDescriptor = vendorFeatureDescriptor(static_cast<uint16_t>(featureLength - 1));
    }

    HidDeviceInfo info() const override {
        std::lock_guard lock(mutex_);
        return info_;
    }

    // One feature report per ID, in this order (the search judges by the first).
    void setFeatureReportIds(const std::vector<uint8_t>& ids) {
        setReportDescriptor(
            vendorFeatureDescriptor(static_cast<uint16_t>(featureLength_ - 1), ids));
    }
    void setReportDescriptor(std::vector<uint8_t> descriptor) {
        std::lock_guard lock(mutex_);
        info_.reportDescriptor = std::move(descriptor);
    }
    void setSerial(std::string serial) {
        std::lock_guard lock(mutex_);
        info_.serial = std::move(serial);
    }

    // Queues the payload of the next report read (report ID 0 is put in front).
    void queueReply(std::vector<uint8_t> payload) {
        std::lock_guard lock(mutex_);
        replies_.push_back(std::move(payload));
    }
    void failNextSends(int n) { failSends_ = n; }
    void failNextReads(int n) { failReads_ = n; }
    // Pulled out: gone from enumeration, and every handle still open on it fails.
    void unplug() { attached_ = false; }
    bool attached() const override { return attached_; }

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
    const uint16_t featureLength_;
    HidDeviceInfo info_;
    std::deque<std::vector<uint8_t>> replies_;
    std::vector<std::vector<uint8_t>> sent_;
    int failSends_ = 0;
    int failReads_ = 0;
    int reads_ = 0;
    std::atomic<bool> attached_{true};
};

}  // namespace kzisp::test
