/*
 * Runs one device's update on a thread of its own, bound to a single port, with progress going to
 * that device's line of a shared board. matchingPorts finds the ports to hand out, and outcomeLine
 * turns a finished report into the text shown for it. start copies the image and takes the clock
 * so the thread owns what it uses, and the destructor joins the thread.
 */
#include "cli/device_worker.h"

#include <algorithm>
#include <cstdio>

#include "catalogue/chip_catalogue.h"
#include "cli/terminal_host.h"
#include "hid/hid_device_table.h"
#include "hid/port_bound_backend.h"
#include "image/firmware_image.h"
#include "timing/clock.h"

namespace kzisp::cli {

std::ostream& nullStream() {
    // A stream with no buffer sets badbit on every write, so output sent here is dropped.
    static std::ostream sink(nullptr);
    return sink;
}

std::vector<std::string> matchingPorts(HidBackend& backend, const FlashPlan& plan) {
    const ChipRecord& record = kChipRecords.at(plan.recordIndex);
    // The report length counts one byte beyond the payload, e.g. 9 for an 8-byte report.
    const auto reportLength = static_cast<uint32_t>(record.reportSize) + 1;
    std::vector<HidIds> wanted{{plan.userIds.vid, plan.userIds.pid}};
    // The boot-loader IDs are searched too only when the boot-loader search is on; a port found by
    // both searches is kept once.
    if (plan.options.bootLoaderSearch) wanted.push_back({record.vid, record.pid});
    std::vector<std::string> ports;
    uint32_t version = 0;
    // Every match, not the window's ten slots: a gang leaves no device out.
    for (const HidIds& ids : wanted) {
        for (const HidDeviceEntry& entry :
             findMatchingDevices(backend, ids, reportLength, version)) {
            const std::string& id = entry.device.deviceId();
            if (std::find(ports.begin(), ports.end(), id) == ports.end()) ports.push_back(id);
        }
    }
    return ports;
}

std::string outcomeLine(const FlashReport& r) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", r.seconds);
    switch (r.outcome) {
        case FlashOutcome::Success:
            return std::string("updated in ") + seconds;
        case FlashOutcome::Failed:
            return "FAILED" + (r.failure ? ": " + r.failure->reason : std::string());
        case FlashOutcome::Abandoned:
            return "ABANDONED";
        case FlashOutcome::NoDevice:
            return "FAILED: the device was not found";
        case FlashOutcome::FirmwareRefused:
            return "FAILED: " + r.reason;
    }
    return "FAILED";
}

DeviceWorker::DeviceWorker(std::string port, std::size_t line, ProgressBoard& board)
    : port_(std::move(port)), line_(line), sink_(board, line) {}

DeviceWorker::~DeviceWorker() {
    if (thread_.joinable()) thread_.join();
}

void DeviceWorker::start(HidBackend& backend, std::unique_ptr<Clock> clock, const FlashPlan& plan,
                         PackageFlash& package, const FirmwareImage& image, CliEnvironment& env,
                         std::function<void()> onDone) {
    image_ = std::make_unique<FirmwareImage>(image);
    clock_ = std::move(clock);
    report_.chip = plan.options.chip;
    report_.file = plan.options.file;
    report_.id = port_;
    report_.severalAtOnce = true;
    // The lambda captures plan by value but backend, package and env by reference, so those must
    // outlive the thread; the destructor and join both wait for it.
    thread_ = std::thread([this, &backend, plan, &package, &env, onDone = std::move(onDone)] {
        {
            PortBoundBackend bound(backend, port_);
            TerminalHost host(err_, env.in,
                              {false, false, plan.options.answerYes, plan.options.json, &sink_});
            flashOneDevice(bound, plan, package, *image_, host, *clock_, report_, err_);
        }
        finished_.store(true);
        if (onDone) onDone();
    });
}

void DeviceWorker::join() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace kzisp::cli
