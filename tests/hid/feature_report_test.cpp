#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "hid/hid_device_table.h"
#include "sim/sim_backend.h"
#include "sim/sim_report_descriptor.h"
#include "support/scripted_hid_device.h"

namespace kzisp {
namespace {

using test::ScriptedHidDevice;

constexpr uint16_t kVid = 0x5E1B;
constexpr uint16_t kPid = 0x0001;
const std::string kPath = "/dev/hidraw0";

// Nonzero everywhere, so padding and payload cannot be mistaken for each other.
std::vector<uint8_t> pattern(std::size_t size, uint8_t first) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(first + i % 100);
    return bytes;
}

class FeatureReport : public testing::Test {
  protected:
    // Attaches one device with feature report length `length` and finds it as entry 0.
    void attach(uint16_t length, SimInterfaceOptions options = {}) {
        device_ = std::make_shared<ScriptedHidDevice>(kVid, kPid, length);
        backend_.attach(kPath, device_, options);
        table_.setReportSize(length - 1u);
        ASSERT_TRUE(table_.search(kVid, kPid));
    }

    SimHidBackend backend_;
    HidDeviceTable table_{&backend_};
    std::shared_ptr<ScriptedHidDevice> device_;
};

struct SendCase {
    uint16_t reportLength;
    std::size_t payloadSize;
    std::size_t sentPayloadBytes;
};

TEST_F(FeatureReport, SendPadsOrCutsThePayloadBehindReportIdZero) {
    const SendCase cases[] = {
        {9, 64, 8}, {9, 8, 8}, {9, 0, 0}, {65, 8, 8}, {65, 64, 64}, {65, 100, 64}, {65, 0, 0},
    };
    for (const SendCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "L=" << c.reportLength << " payload=" << c.payloadSize);
        backend_.detachAll();
        attach(c.reportLength);
        const int opensBefore = backend_.openCount();
        const std::vector<uint8_t> payload = pattern(c.payloadSize, 1);

        ASSERT_TRUE(table_.setFeature(0, payload));
        ASSERT_EQ(device_->sent().size(), 1u);
        const std::vector<uint8_t> report = device_->sent().front();
        ASSERT_EQ(report.size(), c.reportLength);
        EXPECT_EQ(report[0], 0);
        EXPECT_TRUE(
            std::equal(payload.begin(), payload.begin() + c.sentPayloadBytes, report.begin() + 1));
        EXPECT_TRUE(std::all_of(report.begin() + 1 + c.sentPayloadBytes, report.end(),
                                [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(backend_.openCount() - opensBefore, 1);
    }
}

struct ReadCase {
    uint16_t reportLength;
    std::size_t readLength;
    std::size_t copiedBytes;
};

TEST_F(FeatureReport, ReadCopiesOnlyPayloadBytesThatFitBoth) {
    const ReadCase cases[] = {
        {65, 8, 8}, {65, 64, 64}, {9, 8, 8}, {9, 64, 8}, {9, 0, 0}, {65, 0, 0},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "L=" << c.reportLength << " read=" << c.readLength);
        backend_.detachAll();
        attach(c.reportLength);
        const std::vector<uint8_t> reply = pattern(c.reportLength - 1u, 0x80);
        device_->queueReply(reply);
        std::vector<uint8_t> out(c.readLength, 0xEE);

        ASSERT_TRUE(table_.getFeature(0, out));
        EXPECT_EQ(device_->readCount(), 1);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + c.copiedBytes, reply.begin()));
        EXPECT_TRUE(std::all_of(out.begin() + c.copiedBytes, out.end(),
                                [](uint8_t b) { return b == 0xEE; }));
    }
}

// Records the report buffer a read hands to the device, then scribbles over all of it.
class ProbeDevice final : public VirtualHidDevice {
  public:
    HidDeviceInfo info() const override {
        HidDeviceInfo info;
        info.vendorId = kVid;
        info.productId = kPid;
        info.reportDescriptor = vendorFeatureDescriptor(64);
        return info;
    }
    bool onSetFeature(std::span<const uint8_t>) override { return true; }
    bool onGetFeature(std::span<uint8_t> report) override {
        seen.emplace_back(report.begin(), report.end());
        std::fill(report.begin(), report.end(), uint8_t{0x77});
        return true;
    }
    std::vector<std::vector<uint8_t>> seen;
};

TEST_F(FeatureReport, EveryReadAsksWithAFreshZeroedReportOfTheDeviceLength) {
    auto probe = std::make_shared<ProbeDevice>();
    backend_.attach(kPath, probe);
    table_.setReportSize(64);
    ASSERT_TRUE(table_.search(kVid, kPid));
    std::array<uint8_t, 64> out{};

    ASSERT_TRUE(table_.getFeature(0, out));
    ASSERT_TRUE(table_.getFeature(0, out));
    const std::vector<uint8_t> zeroed(65, 0);
    ASSERT_EQ(probe->seen.size(), 2u);
    EXPECT_EQ(probe->seen[0], zeroed);
    EXPECT_EQ(probe->seen[1], zeroed);  // nothing left over from the first reply
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0x77; }));
}

TEST_F(FeatureReport, DeviceThatCannotBeOpenedGetsNoRequest) {
    attach(9);
    const std::vector<uint8_t> payload = pattern(8, 1);
    const struct {
        const char* why;
        bool stillPlugged;
        HidOpenError openError;
    } cases[] = {
        {"permission denied", true, HidOpenError::PermissionDenied},
        {"busy", true, HidOpenError::Busy},
        {"unplugged", false, HidOpenError::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        backend_.detachAll();
        if (c.stillPlugged) backend_.attach(kPath, device_, {.openError = c.openError});
        std::array<uint8_t, 8> out;
        out.fill(0xEE);

        EXPECT_FALSE(table_.setFeature(0, payload));
        EXPECT_FALSE(table_.getFeature(0, out));
        EXPECT_TRUE(device_->sent().empty());
        EXPECT_EQ(device_->readCount(), 0);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xEE; }));
    }
}

TEST_F(FeatureReport, RejectedRequestFailsAndStillClosesTheDevice) {
    attach(65);
    const long holdersAtRest = device_.use_count();
    const int opensBefore = backend_.openCount();
    std::array<uint8_t, 64> out;
    out.fill(0xEE);

    device_->failNextSends(1);
    EXPECT_FALSE(table_.setFeature(0, pattern(64, 1)));
    device_->failNextReads(2);
    device_->queueReply(pattern(64, 0x80));
    EXPECT_FALSE(table_.getFeature(0, out));
    EXPECT_FALSE(table_.getFeature(0, std::span<uint8_t>{}));  // length 0 still reports the failure

    EXPECT_EQ(backend_.openCount() - opensBefore, 3);
    EXPECT_EQ(device_.use_count(), holdersAtRest);  // no handle outlived its call
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xEE; }));
    EXPECT_TRUE(table_.getFeature(0, out));  // the device is usable again
    EXPECT_EQ(out[0], 0x80);
}

TEST_F(FeatureReport, EntryWithoutADeviceIsRefusedWithoutOpening) {
    std::array<uint8_t, 8> out;
    out.fill(0xEE);
    EXPECT_FALSE(table_.setFeature(0, pattern(8, 1)));  // nothing found yet
    EXPECT_FALSE(table_.getFeature(0, out));

    attach(9);
    const int opensBefore = backend_.openCount();
    for (const uint32_t entry : {1u, 9u, 10u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(table_.setFeature(entry, pattern(8, 1))) << entry;
        EXPECT_FALSE(table_.getFeature(entry, out)) << entry;
    }
    EXPECT_EQ(backend_.openCount(), opensBefore);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xEE; }));
}

}  // namespace
}  // namespace kzisp
