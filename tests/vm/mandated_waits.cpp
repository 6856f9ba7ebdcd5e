// kzisp-mandated-waits: the waits the protocol prescribes for one whole update, the floor
// under any update's wall time. It runs the update as kzisp-cli does, on the simulated
// chip in virtual time, and adds up what the clock was asked to wait.
//
//   kzisp-mandated-waits CHIP FILE
//
// Prints the total in milliseconds. An ISP wait of n >= 5 ms lasts 2n (a sleep of n, then
// a spin of n); shorter ones and every DelayMs last n.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <thread>

#include "catalogue/chip_catalogue.h"
#include "cli/firmware_file.h"
#include "cli/terminal_host.h"
#include "engine/password_bcd.h"
#include "engine/target_search.h"
#include "engine/update_job.h"
#include "engine/update_worker.h"
#include "hid/hid_device_table.h"
#include "isp/isp_command.h"
#include "sim/sim_attach.h"
#include "timing/clock.h"

namespace kzisp {
namespace {

int64_t waitedMs(const std::vector<VirtualClock::Wait>& waits) {
    int64_t total = 0;
    for (const VirtualClock::Wait& wait : waits) {
        const bool twice = wait.kind == VirtualClock::WaitKind::Isp && wait.ms >= 5;
        total += twice ? 2 * wait.ms : wait.ms;
    }
    return total;
}

int run(const std::string& chip, const std::string& file) {
    uint32_t recordIndex = 0;
    FirmwareImage image;
    if (!FindChipName(chip, recordIndex) ||
        !cli::LoadFirmwareFile(file, chip, recordIndex, image).loaded()) {
        std::cerr << "kzisp-mandated-waits: cannot load " << file << " for " << chip << '\n';
        return 1;
    }
    SimConfig config;
    config.chipName = chip;
    config.recordIndex = recordIndex;
    SimHidBackend backend;
    AttachSimulatedDevice(backend, config);
    HidDeviceTable table(&backend);
    ChipCatalogue catalogue;
    const ChipRecord& defaults = ChipRecordDefaults().at(recordIndex);
    table.setReportSize(static_cast<uint32_t>(defaults.reportSize));
    TargetIds found{};
    if (!FindTargetDevice(table, {config.userVid, config.userPid}, &defaults, found)) return 1;

    VirtualClock clock;
    std::ostringstream progress;
    std::istringstream noInput;
    cli::TerminalHost host(progress, noInput, {false, false, true, true});
    std::array<uint8_t, 4> bcd{};
    PackPasswordBcd("53190724", bcd);
    ISP_Command isp(table, clock);
    uint8_t uiState = 0xF2;
    const UpdateJob job =
        MakeUpdateJob(catalogue, recordIndex,
                      {isp, host, table, clock, found.vid, found.pid, bcd.data(), &uiState, 0, {}});
    isp.SetDeviceIds(job.vid, job.pid);
    catalogue.record(recordIndex).image = image.bytes();
    UpdateEngine engine;
    StartUpdateThread(engine, job).join();
    if (!host.result().value_or(false)) {
        std::cerr << "kzisp-mandated-waits: the simulated update failed\n";
        return 1;
    }
    std::cout << waitedMs(clock.waits()) << '\n';
    return 0;
}

}  // namespace
}  // namespace kzisp

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: kzisp-mandated-waits CHIP FILE\n";
        return 2;
    }
    return kzisp::run(argv[1], argv[2]);
}
