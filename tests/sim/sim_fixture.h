// Shared set-up of the simulator tests: one simulated chip built from a --simulate spec,
// plugged into the simulated backend, found through the device table as the real search
// would, and driven with IspClient in virtual time or with raw reports.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hid/hid_device.h"
#include "hid/hid_device_table.h"
#include "image/firmware_image.h"
#include "isp/isp_client.h"
#include "sim/sim_attach.h"
#include "sim/sim_backend.h"
#include "sim/sim_boot_loader.h"
#include "sim/sim_config.h"
#include "timing/clock.h"

namespace kzisp::test {

using Bytes = std::vector<uint8_t>;

inline constexpr std::array<uint8_t, 4> kPassword{0x53, 0x19, 0x07, 0x24};
// For the 64-byte Compare ISP Password, which carries no password.
inline constexpr std::array<uint8_t, 4> kNoPassword{};

class SimTest : public ::testing::Test {
  protected:
    // Builds and plugs in the chip of `spec`, then finds it by its current IDs.
    void plug(const std::string& spec) {
        std::string error;
        ASSERT_TRUE(parseSimulationSpec(spec, config, error)) << error;
        backend.detachAll();
        SimAttachment a = attachSimulatedDevice(backend, config, &clock);
        device = a.device;
        path = a.path;
        table.setReportSize(static_cast<uint32_t>(device->chip().reportSize));
        ASSERT_TRUE(find());
        table.target(target);
    }

    bool find() {
        const HidDeviceInfo ids = device->info();
        return table.search(ids.vendorId, ids.productId);
    }

    uint32_t payloadSize() const { return static_cast<uint32_t>(device->chip().reportSize); }

    bool send(const Bytes& payload) { return table.setFeature(0, payload); }
    Bytes read() {
        Bytes out(payloadSize(), 0xCC);
        if (!table.getFeature(0, out)) return {};
        return out;
    }

    void enterBootLoader() {
        const std::array<uint8_t, 8> boot = simBootRequest(device->chip());
        ASSERT_TRUE(send(Bytes(boot.begin(), boot.end())));
        ASSERT_TRUE(device->inBootLoader());
    }

    // An image the chip will verify: its reserved bytes first, then a pattern.
    FirmwareImage makeImage(uint32_t length) {
        FirmwareImage image;
        image.fill(0xFF);
        for (uint32_t i = 0; i < length; ++i) image.data[i] = static_cast<uint8_t>(i * 7 + i / 256);
        const Bytes reserved = device->reservedBytes();
        std::copy(reserved.begin(), reserved.end(), image.data.begin());
        return image;
    }

    void expectNoProtocolErrors() {
        std::string joined;
        for (const std::string& e : device->protocolErrors()) joined += e + "; ";
        EXPECT_EQ(joined, "");
    }

    SimConfig config;
    SimHidBackend backend;
    HidDeviceTable table{&backend};
    HidDevice target;
    VirtualClock clock;
    IspClient isp{target, clock};
    std::shared_ptr<SimBootLoader> device;
    std::string path;
};

inline uint16_t sum16(const FirmwareImage& image, uint32_t length) {
    return static_cast<uint16_t>(imageByteSum(std::span(image.data).first(length)));
}

}  // namespace kzisp::test
