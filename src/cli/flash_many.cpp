#include "cli/flash_many.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/chip_catalogue.h"
#include "cli/device_session.h"
#include "cli/exit_codes.h"
#include "cli/flash_package.h"
#include "cli/progress_board.h"
#include "cli/terminal_host.h"
#include "hid/hid_device_table.h"
#include "hid/port_bound_backend.h"
#include "image/firmware_image.h"
#include "timing/clock.h"

namespace kzisp::cli {

namespace {

constexpr auto kPresencePoll = std::chrono::milliseconds(100);

// Where progress goes under --json: nowhere.
std::ostream& nullStream() {
    static std::ostream sink(nullptr);
    return sink;
}

// The ports of the devices the search would take: application firmware first, then (with
// the boot-loader search) devices already waiting in their boot loader.
std::vector<std::string> matchingPorts(HidBackend& backend, const FlashPlan& plan) {
    const ChipRecord& record = chipRecordDefaults().at(plan.recordIndex);
    HidDeviceTable table(&backend);
    table.setReportSize(static_cast<uint32_t>(record.reportSize));
    std::vector<HidIds> wanted{{plan.userIds.vid, plan.userIds.pid}};
    if (plan.options.bootLoaderSearch) wanted.push_back({record.vid, record.pid});
    std::vector<std::string> ports;
    for (const HidIds& ids : wanted) {
        if (!table.search(ids.vid, ids.pid)) continue;
        for (const HidDeviceEntry& entry : table.devices()) {
            const std::string& id = entry.device.deviceId();
            if (std::find(ports.begin(), ports.end(), id) == ports.end()) ports.push_back(id);
        }
    }
    return ports;
}

// --count N: polls until N devices are present or the timeout passes; the first N found.
std::vector<std::string> waitForDevices(HidBackend& backend, const FlashPlan& plan,
                                        std::ostream& err) {
    const FlashOptions& o = plan.options;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(o.timeoutSeconds);
    std::size_t lastSeen = 0;
    while (true) {
        std::vector<std::string> ports = matchingPorts(backend, plan);
        if (ports.size() >= static_cast<std::size_t>(o.count)) {
            ports.resize(static_cast<std::size_t>(o.count));
            return ports;
        }
        if (!o.json && (ports.size() != lastSeen || lastSeen == 0)) {
            err << "Waiting for " << o.count << " devices: " << ports.size() << " present.\n";
            lastSeen = std::max<std::size_t>(ports.size(), 1);
        }
        if (o.timeoutSeconds >= 0 && std::chrono::steady_clock::now() >= deadline) return ports;
        std::this_thread::sleep_for(kPresencePoll);
    }
}

// One device's update on its own thread: its port, image copy, host and clock.
class DeviceWorker {
  public:
    DeviceWorker(std::string port, std::size_t line, ProgressBoard& board)
        : port_(std::move(port)), line_(line), sink_(board, line) {}

    void start(HidBackend& backend, const FlashPlan& plan, PackageFlash& package,
               const FirmwareImage& image, bool virtualTime, Clock& steadyClock,
               CliEnvironment& env) {
        image_ = std::make_unique<FirmwareImage>(image);
        report_.chip = plan.options.chip;
        report_.file = plan.options.file;
        report_.id = port_;
        report_.severalAtOnce = true;
        thread_ = std::thread([this, &backend, plan, &package, virtualTime, &steadyClock, &env] {
            PortBoundBackend bound(backend, port_);
            TerminalHost host(err_, env.in,
                              {false, false, plan.options.answerYes, plan.options.json, &sink_});
            VirtualClock virtualClock;
            Clock& clock = virtualTime ? static_cast<Clock&>(virtualClock) : steadyClock;
            flashOneDevice(bound, plan, package, *image_, host, clock, report_, err_);
        });
    }

    void join() { thread_.join(); }
    const FlashReport& report() const { return report_; }
    const std::string& port() const { return port_; }
    std::size_t line() const { return line_; }
    // What the search said while it looked for this device (kept apart from the board).
    std::string searchNotes() const { return err_.str(); }

  private:
    std::string port_;
    std::size_t line_;
    BoardSink sink_;
    std::ostringstream err_;
    std::unique_ptr<FirmwareImage> image_;
    FlashReport report_;
    std::thread thread_;
};

std::string outcomeLine(const FlashReport& r) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", r.seconds);
    switch (r.outcome) {
        case FlashOutcome::Success:
            return std::string("updated in ") + seconds;
        case FlashOutcome::Failed:
            return "FAILED" + (r.failure ? ": " + r.failure->reason : std::string());
        case FlashOutcome::NoDevice:
            return "FAILED: the device was not found";
        case FlashOutcome::FirmwareRefused:
            return "FAILED: " + r.reason;
    }
    return "FAILED";
}

// 0 when every device was updated; else 4 when an update failed, else the first code.
int combinedExitCode(const std::vector<int>& codes) {
    if (std::all_of(codes.begin(), codes.end(), [](int c) { return c == kExitOk; })) return kExitOk;
    if (std::find(codes.begin(), codes.end(), kExitUpdateFailed) != codes.end())
        return kExitUpdateFailed;
    for (const int code : codes)
        if (code != kExitOk) return code;
    return kExitFailure;
}

void printSummary(const std::vector<int>& codes, double seconds, bool json, std::ostream& out) {
    const auto updated = std::count(codes.begin(), codes.end(), int{kExitOk});
    const auto total = static_cast<long>(codes.size());
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.3f", seconds);
    if (json) {
        out << "{\"summary\":{\"devices\":" << total << ",\"updated\":" << updated
            << ",\"failed\":" << total - updated << ",\"duration_s\":" << duration << "}}\n";
    } else {
        out << updated << " of " << total << " devices updated in " << duration << " s.\n";
    }
}

}  // namespace

int runFlashMany(const FlashPlan& plan, PackageFlash& package, const FirmwareImage& image,
                 DeviceSession& session, CliEnvironment& env) {
    const FlashOptions& o = plan.options;
    if (package.hasSpecialDevices()) {
        env.err << "--all and --count take no package with special devices; use --device.\n";
        return kExitUsage;
    }
    HidBackend& backend = session.backend();
    const std::vector<std::string> ports =
        o.count > 0 ? waitForDevices(backend, plan, env.err) : matchingPorts(backend, plan);
    if (ports.empty() || (o.count > 0 && ports.size() < static_cast<std::size_t>(o.count))) {
        if (!o.json)
            env.err << "No device found: " << ports.size() << " matching device(s) "
                    << "present" << (o.count > 0 ? ", fewer than --count asks" : "")
                    << "; nothing was programmed.\n";
        if (o.json) printSummary({}, 0, true, env.out);
        return kExitNoDevice;
    }
    const bool quiet = o.json;
    ProgressBoard board(quiet ? nullStream() : env.err, env.errIsTerminal && !o.verbose, ports);
    std::vector<std::unique_ptr<DeviceWorker>> workers;
    SteadyClock steadyClock;
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < ports.size(); ++i) {
        workers.push_back(std::make_unique<DeviceWorker>(ports[i], i, board));
        workers.back()->start(backend, plan, package, image, session.virtualTime(), steadyClock,
                              env);
    }
    std::vector<int> codes;
    for (auto& worker : workers) {
        worker->join();
        board.finish(worker->line(), outcomeLine(worker->report()));
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (auto& worker : workers) {
        if (!quiet) env.err << worker->searchNotes();
        codes.push_back(printFlashReport(worker->report(), o.json, env));
    }
    printSummary(codes, seconds, o.json, env.out);
    return combinedExitCode(codes);
}

}  // namespace kzisp::cli
