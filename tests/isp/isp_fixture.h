// Shared set-up of the ISP command tests: one scripted device in the simulated backend,
// found through the device table as the real search would, and a virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hid/hid_device.h"
#include "hid/hid_device_table.h"
#include "isp/isp_client.h"
#include "sim/sim_backend.h"
#include "support/scripted_hid_device.h"
#include "timing/clock.h"

namespace kzisp::test {

using Bytes = std::vector<uint8_t>;
using Wait = VirtualClock::Wait;

inline constexpr uint16_t kShortReport = 9;  // 8-byte payloads behind report ID 0
inline constexpr uint16_t kLongReport = 65;
inline constexpr uint16_t kVid = 0x5E1B;
inline constexpr uint16_t kPid = 0x7300;
// For the 64-byte Compare ISP Password, which carries no password.
inline constexpr std::array<uint8_t, 4> kNoPassword{};

inline Wait ispWait(int ms) {
    return {VirtualClock::WaitKind::Isp, ms};
}

// What the device sees: report ID 0, the payload, zero padding to the report length.
inline Bytes wire(const Bytes& payload, std::size_t reportLength) {
    Bytes report(reportLength, 0);
    for (std::size_t i = 0; i < payload.size() && i + 1 < reportLength; ++i) {
        report[i + 1] = payload[i];
    }
    return report;
}

// A reply echoing `code AA 55 sequence` with a little-endian status (or data) word.
inline Bytes answer(uint8_t code, uint8_t sequence, uint32_t status) {
    return {code,
            0xAA,
            0x55,
            sequence,
            static_cast<uint8_t>(status),
            static_cast<uint8_t>(status >> 8),
            static_cast<uint8_t>(status >> 16),
            static_cast<uint8_t>(status >> 24)};
}

inline Bytes acked(uint8_t code, uint8_t sequence = 0) {
    return answer(code, sequence, kAckStatus);
}

class IspTest : public ::testing::Test {
  protected:
    IspTest() { plug(kShortReport); }

    // Replaces the device with a fresh one of the given report length, the one the command
    // object talks to.
    void plug(uint16_t reportLength, uint16_t pid = kPid) {
        const std::string path = "sim://isp/" + std::to_string(pid);
        device = std::make_shared<ScriptedHidDevice>(kVid, pid, reportLength);
        backend.detach(path);
        backend.attach(path, device);
        table.setReportSize(reportLength - 1u);
        ASSERT_TRUE(table.search(kVid, pid));
        table.target(target);
    }

    void queue(const std::vector<Bytes>& replies) {
        for (const Bytes& reply : replies) device->queueReply(reply);
    }

    // The payloads the device received, with report ID and padding stripped to `size`.
    std::vector<Bytes> sentPayloads(std::size_t size = 8) const {
        std::vector<Bytes> payloads;
        for (const Bytes& report : device->sent()) {
            payloads.emplace_back(report.begin() + 1, report.begin() + 1 + size);
        }
        return payloads;
    }

    SimHidBackend backend;
    HidDeviceTable table{&backend};
    HidDevice target;
    VirtualClock clock;
    IspClient isp{target, clock};
    std::shared_ptr<ScriptedHidDevice> device;
};

}  // namespace kzisp::test
