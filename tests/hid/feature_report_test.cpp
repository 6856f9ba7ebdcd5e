// The feature reports of one device: framing behind report ID 0, one handle for every
// report until it is closed, the reason of each failure, and a device that re-enumerates.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <vector>

#include "hid/hid_device.h"
#include "hid/hid_device_table.h"
#include "hid/port_bound_backend.h"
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
    // Values run from first to first+99 and repeat. With first 0x80, the largest is 227, so no
    // byte wraps to 0 or equals the 0xEE fill (238).
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(first + i % 100);
    return bytes;
}

// Output buffers start filled with 0xEE, so any byte a call wrote shows up here.
bool untouched(std::span<const uint8_t> out) {
    return std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xEE; });
}

class FeatureReport : public testing::Test {
  protected:
    // Attaches one device with feature report length `length`, finds it and aims the
    // device at it.
    void attach(uint16_t length, SimInterfaceOptions options = {}) {
        // The length includes the report ID byte, so the table's report size is one less: length 9
        // leaves 8 payload bytes. An ASSERT in this helper ends only the helper, not the calling
        // test.
        device_ = std::make_shared<ScriptedHidDevice>(kVid, kPid, length);
        backend_.attach(kPath, device_, options);
        table_.setReportSize(length - 1u);
        ASSERT_TRUE(table_.search(kVid, kPid));
        ASSERT_TRUE(table_.target(target_));
    }

    SimHidBackend backend_;
    HidDeviceTable table_{&backend_};
    HidDevice target_;
    std::shared_ptr<ScriptedHidDevice> device_;
};

struct SendCase {
    uint16_t reportLength;
    std::size_t payloadSize;
    std::size_t sentPayloadBytes;
};

TEST_F(FeatureReport, SendPadsOrCutsThePayloadBehindReportIdZero) {
    // Each case is report length, payload size, and payload bytes expected on the wire. A 9-byte
    // report carries 8 bytes, so 64 are cut to 8; 100 in a 65-byte report are cut to 64. Shorter
    // payloads are zero-padded.
    const SendCase cases[] = {
        {9, 64, 8}, {9, 8, 8}, {9, 0, 0}, {65, 8, 8}, {65, 64, 64}, {65, 100, 64}, {65, 0, 0},
    };
    for (const SendCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "L=" << c.reportLength << " payload=" << c.payloadSize);
        // detachAll before attach, so each case sees only its freshly attached device and its own
        // sent() record.
        backend_.detachAll();
        attach(c.reportLength);
        const std::vector<uint8_t> payload = pattern(c.payloadSize, 1);

        ASSERT_TRUE(target_.setFeature(payload).ok());
        ASSERT_EQ(device_->sent().size(), 1u);
        const std::vector<uint8_t> report = device_->sent().front();
        ASSERT_EQ(report.size(), c.reportLength);
        // Index 0 is report ID 0; the payload starts at index 1.
        EXPECT_EQ(report[0], 0);
        EXPECT_TRUE(
            std::equal(payload.begin(), payload.begin() + c.sentPayloadBytes, report.begin() + 1));
        EXPECT_TRUE(std::all_of(report.begin() + 1 + c.sentPayloadBytes, report.end(),
                                [](uint8_t b) { return b == 0; }));
    }
}

struct ReadCase {
    uint16_t reportLength;
    std::size_t readLength;
    std::size_t copiedBytes;
};

TEST_F(FeatureReport, ReadCopiesOnlyPayloadBytesThatFitBoth) {
    // A reply holds length minus 1 payload bytes. The copy is the smaller of that and the buffer:
    // {9, 64, 8} copies 8 bytes and leaves 56 bytes of 0xEE.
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

        ASSERT_TRUE(target_.getFeature(out).ok());
        EXPECT_EQ(device_->readCount(), 1);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + c.copiedBytes, reply.begin()));
        EXPECT_TRUE(untouched(std::span(out).subspan(c.copiedBytes)));
    }
}

// Records the report buffer a read hands to the device, then scribbles over all of it.
class ProbeDevice final : public VirtualHidDevice {
  public:
    // The test expects the buffer it is handed to be 65 bytes: the 64 given to the descriptor plus
    // the ID byte.
    HidDeviceInfo info() const override {
        HidDeviceInfo info;
        info.vendorId = kVid;
        info.productId = kPid;
        info.reportDescriptor = vendorFeatureDescriptor(64);
        return info;
    }
    bool onSetFeature(std::span<const uint8_t>) override { return true; }
    // Fills the report with 0x77 after recording it, so a buffer reused between reads would show
    // 0x77 in the second record.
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
    ASSERT_TRUE(table_.target(target_));
    std::array<uint8_t, 64> out{};

    ASSERT_TRUE(target_.getFeature(out).ok());
    ASSERT_TRUE(target_.getFeature(out).ok());
    const std::vector<uint8_t> zeroed(65, 0);
    ASSERT_EQ(probe->seen.size(), 2u);
    EXPECT_EQ(probe->seen[0], zeroed);
    EXPECT_EQ(probe->seen[1], zeroed);  // nothing left over from the first reply
    // All 64 output bytes came from the device's 0x77 fill.
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0x77; }));
}

TEST_F(FeatureReport, OneOpenServesEveryReportUntilClosed) {
    attach(9);
    const int opensBefore = backend_.openCount();
    // An open handle adds one shared owner, so use_count shows whether a handle still holds the
    // device.
    const long holdersAtRest = device_.use_count();
    std::array<uint8_t, 8> out{};
    // Fifty round trips with a single open show the handle is reused, not reopened for each
    // request.
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(target_.setFeature(pattern(8, 1)).ok());
        ASSERT_TRUE(target_.getFeature(out).ok());
    }
    EXPECT_EQ(backend_.openCount() - opensBefore, 1);
    EXPECT_TRUE(target_.isOpen());
    EXPECT_EQ(device_.use_count(), holdersAtRest + 1) << "one handle holds the device";

    target_.close();
    EXPECT_FALSE(target_.isOpen());
    EXPECT_EQ(device_.use_count(), holdersAtRest) << "the handle outlived close()";
    ASSERT_TRUE(target_.setFeature(pattern(8, 1)).ok());
    EXPECT_EQ(backend_.openCount() - opensBefore, 2) << "the next report opens again";
}

TEST_F(FeatureReport, AFailureNamesTheRequestTheDeviceAndTheReason) {
    attach(9);
    const std::vector<uint8_t> payload = pattern(8, 1);
    const struct {
        const char* why;
        bool stillPlugged;
        HidError openError;
        HidError expected;
        const char* text;
    } cases[] = {
        {"permission denied", true, HidError::PermissionDenied, HidError::PermissionDenied,
         "permission denied"},
        {"busy", true, HidError::Busy, HidError::Busy, "the device is busy"},
        {"unplugged", false, HidError::None, HidError::NotFound, "the device is not attached"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        backend_.detachAll();
        // Reattaching with openError makes the next open fail. close() drops any earlier handle,
        // so every case must open again.
        if (c.stillPlugged) backend_.attach(kPath, device_, {.openError = c.openError});
        target_.close();
        std::array<uint8_t, 8> out;
        out.fill(0xEE);

        const HidStatus sent = target_.setFeature(payload);
        EXPECT_EQ(sent.error, c.expected);
        EXPECT_EQ(sent.path, kPath);
        EXPECT_EQ(sent.message(),
                  "set feature report on " + kPath + " failed: " + std::string(c.text));
        const HidStatus read = target_.getFeature(out);
        EXPECT_EQ(read.error, c.expected);
        EXPECT_EQ(read.request, HidRequest::GetFeature);
        EXPECT_EQ(read.message().rfind("get feature report from " + kPath, 0), 0u)
            << read.message();
        // The open failed, so nothing reached the device and out still holds 0xEE.
        EXPECT_TRUE(device_->sent().empty());
        EXPECT_EQ(device_->readCount(), 0);
        EXPECT_TRUE(untouched(out));
    }
}

TEST(HidStatusText, CarriesTheSystemErrorNumber) {
    HidStatus status = hidFailure(HidError::NotFound, ENODEV);
    status.request = HidRequest::SetFeature;
    status.path = "/dev/hidraw3";
    const std::string text = status.message();
    EXPECT_EQ(text.rfind("set feature report on /dev/hidraw3 failed: ", 0), 0u) << text;
#ifdef _WIN32
    EXPECT_NE(text.find("(error " + std::to_string(ENODEV) + ")"), std::string::npos) << text;
#else
    EXPECT_NE(text.find("No such device (errno 19)"), std::string::npos) << text;
#endif
    // A default status has no error and no text.
    EXPECT_EQ(HidStatus{}.message(), "");
}

TEST_F(FeatureReport, ARefusedRequestFailsAndTheHandleStaysUsable) {
    attach(65);
    const int opensBefore = backend_.openCount();
    std::array<uint8_t, 64> out;
    out.fill(0xEE);

    // Two failed reads cover the read into out and the zero-length read. The queued reply then
    // goes to the third read, as out[0] == 0x80 shows.
    device_->failNextSends(1);
    EXPECT_EQ(target_.setFeature(pattern(64, 1)).error, HidError::Refused);
    device_->failNextReads(2);
    device_->queueReply(pattern(64, 0x80));
    EXPECT_EQ(target_.getFeature(out).error, HidError::Refused);
    // Length 0 still reports the failure.
    EXPECT_EQ(target_.getFeature(std::span<uint8_t>{}).error, HidError::Refused);

    EXPECT_EQ(backend_.openCount() - opensBefore, 1) << "a refusal is no reason to reopen";
    EXPECT_TRUE(untouched(out));
    EXPECT_TRUE(target_.getFeature(out).ok());  // the device is usable again
    EXPECT_EQ(out[0], 0x80);
    EXPECT_EQ(backend_.openCount() - opensBefore, 1);
}

// The switch into the boot loader: the open handle's device leaves and a new node comes
// on the same port. The report that finds its handle stale goes out once, on the new node.
TEST(DeviceReenumeration, TheReportThatFindsItsDeviceGoneGoesToTheNodeThatTookItsPlace) {
    SimHidBackend all;
    auto user = std::make_shared<ScriptedHidDevice>(kVid, 0x4537, 9);
    all.attach("/dev/hidraw1", user, {.portPath = "1-2"});
    // The table sees devices only through a view bound to port 1-2. The test shows that a new node
    // on that port, with another product ID, takes over the same target.
    PortBoundBackend port(all, "1-2");
    HidDeviceTable table(&port);
    table.setReportSize(8);
    ASSERT_TRUE(table.search(kVid, 0x4537));
    HidDevice target;
    ASSERT_TRUE(table.target(target));
    ASSERT_TRUE(target.setFeature(pattern(8, 1)).ok());
    const int opensBefore = all.openCount();

    // The open handle goes stale and its path disappears before the new node appears.
    user->unplug();
    all.detach("/dev/hidraw1");
    auto boot = std::make_shared<ScriptedHidDevice>(kVid, 0x7300, 9);
    all.attach("/dev/hidraw4", boot, {.portPath = "1-2"});
    ASSERT_TRUE(target.setFeature(pattern(8, 2)).ok());
    EXPECT_EQ(user->sent().size(), 1u);
    ASSERT_EQ(boot->sent().size(), 1u) << "sent once, on the new node";
    EXPECT_EQ(boot->sent().front()[1], 2);
    // Exactly one reopen, onto the node that took the old one's place.
    EXPECT_EQ(all.openCount() - opensBefore, 1);

    // Gone for good: one open is tried, and the report fails as gone, naming the device.
    boot->unplug();
    all.detach("/dev/hidraw4");
    const HidStatus lost = target.setFeature(pattern(8, 3));
    EXPECT_EQ(lost.error, HidError::NotFound);
    // The failure names the path the target was first found at, not the later node.
    EXPECT_EQ(lost.path, "/dev/hidraw1");
    EXPECT_EQ(boot->sent().size(), 1u);
}

TEST(HidDeviceTarget, WithoutADeviceEveryReportFailsWithoutOpening) {
    SimHidBackend backend;
    HidDeviceTable table(&backend);
    HidDevice target;
    // With no search, target() fails and the default HidDevice has nothing to open.
    EXPECT_FALSE(table.target(target));  // nothing found yet
    std::array<uint8_t, 8> out;
    out.fill(0xEE);
    EXPECT_EQ(target.setFeature(pattern(8, 1)).error, HidError::NotFound);
    EXPECT_EQ(target.getFeature(out).error, HidError::NotFound);
    EXPECT_EQ(backend.openCount(), 0);
    EXPECT_TRUE(untouched(out));
}

TEST_F(FeatureReport, TableEntriesPastTheCountAreRefusedWithoutOpening) {
    attach(9);
    const int opensBefore = backend_.openCount();
    std::array<uint8_t, 8> out;
    out.fill(0xEE);
    // After one attach, only entry 0 exists. 1, 9, 10 and 0xFFFFFFFF all fail before any open, as
    // the unchanged openCount shows.
    for (const uint32_t entry : {1u, 9u, 10u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(table_.setFeature(entry, pattern(8, 1))) << entry;
        EXPECT_FALSE(table_.getFeature(entry, out)) << entry;
    }
    EXPECT_EQ(backend_.openCount(), opensBefore);
    EXPECT_TRUE(untouched(out));
    EXPECT_TRUE(table_.setFeature(0, pattern(8, 1)));
}

}  // namespace
}  // namespace kzisp
