#include "cli/flash_many.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cli/device_session.h"
#include "cli/device_worker.h"
#include "cli/exit_codes.h"
#include "cli/flash_package.h"
#include "cli/progress_board.h"
#include "image/firmware_image.h"
#include "timing/clock.h"

namespace kzisp::cli {

namespace {

constexpr auto kPresencePoll = std::chrono::milliseconds(100);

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
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < ports.size(); ++i) {
        workers.push_back(std::make_unique<DeviceWorker>(ports[i], i, board));
        std::unique_ptr<Clock> clock;
        if (session.virtualTime()) {
            clock = std::make_unique<VirtualClock>();
        } else {
            clock = std::make_unique<SteadyClock>();
        }
        workers.back()->start(backend, std::move(clock), plan, package, image, env);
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
