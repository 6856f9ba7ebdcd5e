// A whole update against a device whose every reply comes from the input. The first byte
// picks the chip record, the second the run's options, the next two are the image's
// version bytes 2 and 3 (its first two name the chip, so a device may match it); then each
// report the engine reads takes one control byte and the report's payload bytes. Control
// bits help the search past the reply checks: 0x01 echoes the last report sent, 0x20 the
// one before it, 0x02 and 0x04 put the ACK status into bytes 4-5 and 6-7, 0x10 the busy
// status; 0x08 makes the read fail. When the input runs out every call fails, as after an
// unplug.
//
// Asserted: no crash; no hang (a bounded number of reports); the completion notice comes
// once and last; and a run reported as successful was shown a checksum of the image. With
// KZISP_DIALOGUE_EXPECT_SUCCESS set, every input must also end in success: the recorded
// dialogues of whole correct updates are replayed that way.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "catalogue/chip_catalogue.h"
#include "catalogue/device_defaults.h"
#include "dialogue_image.h"
#include "engine/device_check.h"
#include "engine/job_host.h"
#include "engine/update_job.h"
#include "engine/update_worker.h"
#include "fuzz_check.h"
#include "hid/hid_device.h"
#include "hid/hid_device_table.h"
#include "image/firmware_image.h"
#include "isp/isp_client.h"
#include "sim/sim_backend.h"
#include "sim/sim_report_descriptor.h"
#include "sim/virtual_hid_device.h"
#include "timing/clock.h"

namespace {

using namespace kzisp;

// Far more reports than the largest image takes in 8-byte packets with a poll each.
constexpr int kReportLimit = 200000;

class ReplyStream final : public VirtualHidDevice {
  public:
    ReplyStream(const ChipRecord& record, std::span<const uint8_t> replies) : replies_(replies) {
        info_.vendorId = record.vid;
        info_.productId = record.pid;
        info_.version = 0x0100;
        info_.reportDescriptor = vendorFeatureDescriptor(static_cast<uint16_t>(record.reportSize));
    }

    HidDeviceInfo info() const override { return info_; }

    bool onSetFeature(std::span<const uint8_t> report) override {
        countReport();
        if (replies_.empty()) return false;
        previous_ = std::move(last_);
        last_.assign(report.begin(), report.end());
        return true;
    }

    bool onGetFeature(std::span<uint8_t> report) override {
        countReport();
        if (replies_.empty() || report.empty()) return false;
        const uint8_t control = replies_[0];
        replies_ = replies_.subspan(1);
        if ((control & 0x08) != 0) return false;
        const std::size_t n = std::min(replies_.size(), report.size() - 1);
        std::fill(report.begin() + 1, report.end(), uint8_t{0});
        std::copy_n(replies_.begin(), n, report.begin() + 1);
        replies_ = replies_.subspan(n);
        if ((control & 0x01) != 0) copyHeader(last_, report);
        if ((control & 0x20) != 0) copyHeader(previous_, report);
        if ((control & 0x02) != 0) put(report, 5, {0xFA, 0xFA});
        if ((control & 0x04) != 0) put(report, 7, {0xFA, 0xFA});
        if ((control & 0x10) != 0) put(report, 5, {0xF0, 0xF0, 0xF0, 0xF0});
        remember(report.subspan(1));
        return true;
    }

    // Whether some reply carried `value` as a little-endian 16-bit field anywhere.
    bool carried(uint16_t value) const { return carried_.count(value) != 0; }

  private:
    static void copyHeader(const std::vector<uint8_t>& sent, std::span<uint8_t> report) {
        for (std::size_t i = 1; i < 5 && i < sent.size() && i < report.size(); ++i)
            report[i] = sent[i];
    }
    static void put(std::span<uint8_t> report, std::size_t at,
                    std::initializer_list<uint8_t> bytes) {
        for (const uint8_t b : bytes) {
            if (at < report.size()) report[at] = b;
            ++at;
        }
    }
    void remember(std::span<const uint8_t> payload) {
        for (std::size_t i = 0; i + 1 < payload.size(); ++i) {
            carried_.insert(static_cast<uint16_t>(payload[i] | payload[i + 1] << 8));
        }
    }
    void countReport() {
        // An engine that keeps talking to a device that fails every call would hang a user.
        KZISP_FUZZ_CHECK(++reports_ <= kReportLimit);
    }

    HidDeviceInfo info_;
    std::span<const uint8_t> replies_;
    std::vector<uint8_t> last_;
    std::vector<uint8_t> previous_;
    std::set<uint16_t> carried_;
    int reports_ = 0;
};

class CheckingHost final : public JobHost {
  public:
    explicit CheckingHost(bool answerYes) : answerYes_(answerYes) {}

    void setProgress(int position) override {
        KZISP_FUZZ_CHECK(!finished && position >= 0 && position <= 100);
    }
    void setStage(UpdateStage) override { KZISP_FUZZ_CHECK(!finished); }
    MessageBoxAnswer messageBox(std::string_view, std::string_view,
                                MessageBoxButtons buttons) override {
        KZISP_FUZZ_CHECK(!finished);
        if (buttons == MessageBoxButtons::Ok) return MessageBoxAnswer::Ok;
        return answerYes_ ? MessageBoxAnswer::Yes : MessageBoxAnswer::No;
    }
    void broadcastStatus(Family64Status) override { KZISP_FUZZ_CHECK(!finished); }
    void stepFailed(const FailureDetail&) override {
        KZISP_FUZZ_CHECK(!finished && !failed);
        failed = true;
    }
    void jobFinished(bool success) override {
        KZISP_FUZZ_CHECK(!finished);
        finished = true;
        succeeded = success;
    }

    bool failed = false;
    bool finished = false;
    bool succeeded = false;

  private:
    bool answerYes_;
};

// The sums a sequence may compare with the device's: bytes or words over either length.
std::vector<uint16_t> imageChecksums(const FlashLayout& layout, const FirmwareImage& image) {
    std::vector<uint16_t> sums;
    for (const uint32_t length : {layout.imageLength, layout.checksumLength}) {
        if (length == 0 || length > kFirmwareImageSize) continue;
        const std::span<const uint8_t> prefix(image.data.data(), length);
        sums.push_back(static_cast<uint16_t>(imageByteSum(prefix)));
        sums.push_back(imageWordSum(prefix));
    }
    return sums;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const auto recordIndex = static_cast<uint32_t>(data[0] % kChipRecordCount);
    const uint8_t options = data[1];

    const ChipRecord& record = kChipRecords.at(recordIndex);
    static auto image = std::make_unique<FirmwareImage>();
    fuzz::prepareDialogueImage(*image, recordIndex, record, data[2], data[3]);

    SimHidBackend backend;
    auto device =
        std::make_shared<ReplyStream>(record, std::span<const uint8_t>(data + 4, size - 4));
    backend.attach("sim/0/fuzz", device);
    HidDeviceTable table(&backend);
    table.setReportSize(static_cast<uint32_t>(record.reportSize));
    KZISP_FUZZ_CHECK(table.search(record.vid, record.pid));

    VirtualClock clock;
    HidDevice target;
    table.target(target);
    IspClient isp(target, clock);
    CheckingHost host((options & 0x08) != 0);
    const std::string bootCommand = (options & 0x04) != 0 ? "0102030405060708" : "";
    UpdateJob job = makeUpdateJob(
        record, {isp, host, target, clock, record.vid, record.pid, kDefaultPasswordBcd.data(),
                 static_cast<int32_t>(options & 0x03), bootCommand});
    job.image = image.get();

    UpdateEngine engine;
    const bool success = engine.runUpdateJob(job);
    KZISP_FUZZ_CHECK(host.finished && host.succeeded == success);
    static const bool expectSuccess = std::getenv("KZISP_DIALOGUE_EXPECT_SUCCESS") != nullptr;
    KZISP_FUZZ_CHECK(success || !expectSuccess);
    if (!success) return 0;
    KZISP_FUZZ_CHECK(!host.failed);
    // The layout the run chose for the version the device reported.
    const FlashLayout* layout = chooseSequence(record, engine.state().deviceVersion).layout;
    KZISP_FUZZ_CHECK(layout != nullptr);
    const std::vector<uint16_t> sums = imageChecksums(*layout, *image);
    KZISP_FUZZ_CHECK(std::any_of(sums.begin(), sums.end(),
                                 [&device](uint16_t sum) { return device->carried(sum); }));
    return 0;
}
