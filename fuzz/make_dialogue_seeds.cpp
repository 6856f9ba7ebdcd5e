// Records seed inputs for the device-dialogue target: a whole update of each chip against
// its simulated boot loader, with every reply the chip gave written in the target's input
// form (chip record, options (Yes to every question), version bytes 2 and 3, then per reply a zero
// control byte and the payload). Such seeds start the search at a complete, successful dialogue.
//
//   make_dialogue_seeds OUTPUT_FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "catalogue/chip_catalogue.h"
#include "catalogue/device_defaults.h"
#include "dialogue_image.h"
#include "engine/job_host.h"
#include "engine/update_job.h"
#include "engine/update_worker.h"
#include "hid/hid_device.h"
#include "hid/hid_device_table.h"
#include "isp/isp_client.h"
#include "sim/sim_attach.h"
#include "sim/sim_backend.h"
#include "sim/sim_boot_loader.h"
#include "sim/sim_config.h"
#include "timing/clock.h"

namespace {

using namespace kzisp;

// Sits between the HID backend and the simulated chip. It forwards sets unchanged and logs each
// get in the fuzz target's reply form: control byte 0x08 alone for a refused read, or 0x00
// followed by the payload.
class RecordingProxy final : public VirtualHidDevice {
  public:
    explicit RecordingProxy(std::shared_ptr<SimBootLoader> chip) : chip_(std::move(chip)) {}
    HidDeviceInfo info() const override { return chip_->info(); }
    bool onSetFeature(std::span<const uint8_t> report) override {
        return chip_->onSetFeature(report);
    }
    bool onGetFeature(std::span<uint8_t> report) override {
        if (!chip_->onGetFeature(report)) {
            replies.push_back(0x08);
            return false;
        }
        replies.push_back(0x00);
        // Skipping the report's first byte leaves only the payload after the control byte.
        replies.insert(replies.end(), report.begin() + 1, report.end());
        return true;
    }
    std::vector<uint8_t> replies;

  private:
    std::shared_ptr<SimBootLoader> chip_;
};

// Answers a box offering only OK with Ok and every other box with Yes, matching the
// Yes-to-every-question option written into the seed.
class QuietHost final : public JobHost {
  public:
    void setProgress(int) override {}
    void setStage(UpdateStage) override {}
    MessageBoxAnswer messageBox(std::string_view, std::string_view, MessageBoxButtons b) override {
        return b == MessageBoxButtons::Ok ? MessageBoxAnswer::Ok : MessageBoxAnswer::Yes;
    }
    void broadcastStatus(Family64Status) override {}
    // Only the most recent failure's reason is kept; it is printed with the chip's result.
    void stepFailed(const FailureDetail& detail) override { reason = detail.reason; }
    void jobFinished(bool) override {}
    std::string reason;
};

// Runs a full update of one chip against a simulated boot loader in boot mode with a blank image,
// with every reply passing through the proxy, then writes the seed file sim_<chipName> into the
// folder. It returns whether the update succeeded, but the seed is written either way.
bool recordOne(const std::string& chipName, const std::filesystem::path& folder) {
    SimConfig config;
    std::string error;
    if (!parseSimulationSpec(chipName + ":boot,blank", config, error)) {
        std::fprintf(stderr, "%s: %s\n", chipName.c_str(), error.c_str());
        return false;
    }
    VirtualClock clock;
    // This backend only serves attachSimulatedDevice. The device it yields is attached below to a
    // second backend behind the proxy, so the update reaches the chip only through the recorder.
    SimHidBackend unused;
    const std::shared_ptr<SimBootLoader> chip =
        attachSimulatedDevice(unused, config, &clock).device;
    auto proxy = std::make_shared<RecordingProxy>(chip);
    uint32_t recordIndex = 0;
    findChipName(chipName, recordIndex);
    const ChipRecord& record = kChipRecords.at(recordIndex);
    SimHidBackend backend;
    backend.attach("sim/0/seed", proxy);
    auto image = std::make_unique<FirmwareImage>();
    // The image is built from the same version byte 2 and revision that become the seed's bytes 2
    // and 3.
    fuzz::prepareDialogueImage(*image, recordIndex, record, config.versionByte2, chip->revision());

    HidDeviceTable table(&backend);
    // The table gets the chip record's report size before it searches for the device.
    table.setReportSize(static_cast<uint32_t>(record.reportSize));
    if (!table.search(record.vid, record.pid)) {
        std::fprintf(stderr, "%s: the simulated boot loader was not found\n", chipName.c_str());
        return false;
    }
    HidDevice target;
    table.target(target);
    IspClient isp(target, clock);
    QuietHost host;
    UpdateJob job = makeUpdateJob(record, {isp, host, target, clock, record.vid, record.pid,
                                           kDefaultPasswordBcd.data(), 0, ""});
    job.image = image.get();
    UpdateEngine engine;
    const bool ok = engine.runUpdateJob(job);
    std::printf("%-10s record %2u: %s %s\n", chipName.c_str(), recordIndex,
                ok ? "success" : "failure", host.reason.c_str());

    // Options 0x08: the target answers Yes to questions, as this host does.
    std::vector<uint8_t> seed{static_cast<uint8_t>(recordIndex), 0x08, config.versionByte2,
                              chip->revision()};
    // Replies follow the four header bytes in the order the chip gave them during the update.
    seed.insert(seed.end(), proxy->replies.begin(), proxy->replies.end());
    seed.push_back(0x00);  // sends after the last reply still reach the device
    std::ofstream(folder / ("sim_" + chipName), std::ios::binary)
        .write(reinterpret_cast<const char*>(seed.data()),
               static_cast<std::streamsize>(seed.size()));
    return ok;
}

}  // namespace

// Takes exactly one argument, the output folder; any other count prints usage and exits 2.
// Otherwise it exits 0 even when a chip's update failed.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_dialogue_seeds OUTPUT_FOLDER\n");
        return 2;
    }
    std::set<uint32_t> done;
    // Several names can share one chip record. Only the first name met for each record index is
    // recorded, so each record gets exactly one seed: two names with record 5 yield one file.
    for (const ChipNameEntry& entry : kChipNames) {
        if (done.insert(entry.recordIndex).second) recordOne(entry.name, argv[1]);
    }
    return 0;
}
