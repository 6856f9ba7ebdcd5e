/*
 * Runs one update end to end against any HID backend. It loads the firmware for the named chip,
 * packs the password, and searches the backend for the chip, first by the default user IDs. It
 * then runs the update job on the worker thread with a terminal host that collects the progress
 * text, and turns the host's recorded failure into `error`.
 */
#include "simulated_update.h"

#include <sstream>

#include "catalogue/chip_catalogue.h"
#include "cli/terminal_host.h"
#include "engine/password_bcd.h"
#include "engine/target_search.h"
#include "engine/update_job.h"
#include "engine/update_worker.h"
#include "hid/hid_device.h"
#include "hid/hid_device_table.h"
#include "isp/isp_client.h"
#include "preparation/firmware_format.h"

namespace kzisp::vm {

namespace {

constexpr TargetIds kUserIds{0x5E1B, 0x4537};  // kzisp-cli's default --vid/--pid

}  // namespace

bool runSimulatedUpdate(HidBackend& backend, const UpdateOptions& options, VirtualClock& clock,
                        std::string& error) {
    // findChipName fills this, and both the firmware loader and the kChipRecords lookup use it.
    uint32_t recordIndex = 0;
    // The job only keeps a raw pointer to the image, so it must live until the worker thread is
    // joined below.
    auto image = std::make_unique<FirmwareImage>();
    if (!findChipName(options.chip, recordIndex) ||
        !loadFirmwareFile(options.file, options.chip, recordIndex, *image).loaded()) {
        error = "cannot load " + options.file + " for " + options.chip;
        return false;
    }
    std::array<uint8_t, 4> bcd{};
    if (packPasswordBcd(options.password, bcd) != PasswordError::None) {
        error = "not a password: " + options.password;
        return false;
    }
    HidDeviceTable table(&backend);
    const ChipRecord& record = kChipRecords.at(recordIndex);
    // The table has to know the chip's report size before findTargetDevice searches it.
    table.setReportSize(static_cast<uint32_t>(record.reportSize));
    TargetIds found{};
    if (!findTargetDevice(table, kUserIds, &record, found)) {
        error = "no device";
        return false;
    }
    std::ostringstream progress;
    std::istringstream noInput;
    // The input stream is empty, so no prompt can block the worker.
    cli::TerminalHost host(progress, noInput, {false, false, true, true});
    HidDevice target;
    table.target(target);
    IspClient isp(target, clock);
    UpdateJob job =
        makeUpdateJob(record, {isp, host, target, clock, found.vid, found.pid, bcd.data(), 0, {}});
    job.image = image.get();
    UpdateEngine engine;
    // Joining first means the host's result and failure are final when they are read.
    startUpdateThread(engine, job).join();
    // If no result was recorded, the run counts as failed.
    if (host.result().value_or(false)) return true;
    const auto failure = host.failure();
    error = failure ? failure->step + ": " + failure->reason : "the update failed";
    return false;
}

int64_t waitedMs(const std::vector<VirtualClock::Wait>& waits) {
    int64_t total = 0;
    for (const VirtualClock::Wait& wait : waits) {
        // For example, ISP waits of 3 and 10 ms plus a DelayMs of 4 add up to 3 + 20 + 4 = 27.
        const bool twice = wait.kind == VirtualClock::WaitKind::Isp && wait.ms >= 5;
        total += twice ? 2 * wait.ms : wait.ms;
    }
    return total;
}

}  // namespace kzisp::vm
