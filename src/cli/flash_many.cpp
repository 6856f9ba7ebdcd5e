/*
 * Programs every matching device at once for --all and --count N. runFlashMany first picks the
 * ports: a single snapshot for --all, or for --count a poll that waits for N devices. An
 * interrupt, no devices or too few end the run through endWithNoUpdate, which still logs a line.
 * Otherwise it starts one DeviceWorker thread per port, all sharing one ProgressBoard, and joins
 * them in port order. Only after every worker has ended does it print each report and the summary,
 * and combinedExitCode merges the per-device exit codes into one.
 */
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
#include "cli/interrupt_watch.h"
#include "cli/progress_board.h"
#include "hid/stoppable_backend.h"
#include "image/firmware_image.h"
#include "timing/clock.h"

namespace kzisp::cli {

namespace {

constexpr auto kPresencePoll = std::chrono::milliseconds(100);

// --count N: polls until N devices are present, the timeout passes or an interrupt comes;
// the first N found.
std::vector<std::string> waitForDevices(HidBackend& backend, const FlashPlan& plan,
                                        const InterruptWatch& watch, std::ostream& err) {
    const FlashOptions& o = plan.options;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(o.timeoutSeconds);
    std::size_t lastSeen = 0;
    while (true) {
        std::vector<std::string> ports = matchingPorts(backend, plan);
        if (ports.size() >= static_cast<std::size_t>(o.count)) {
            // Only the first N ports, in the order matchingPorts gives them, are programmed; any
            // extra devices present are left untouched.
            ports.resize(static_cast<std::size_t>(o.count));
            return ports;
        }
        if (!o.json && (ports.size() != lastSeen || lastSeen == 0)) {
            err << "Waiting for " << o.count << " devices: " << ports.size() << " present.\n";
            lastSeen = std::max<std::size_t>(ports.size(), 1);
        }
        // A negative --timeout makes this test always false, so the wait ends only on N devices or
        // an interrupt.
        if (o.timeoutSeconds >= 0 && std::chrono::steady_clock::now() >= deadline) return ports;
        // The ports found so far go back to the caller, which sees the same interrupt count and
        // ends the run without an update.
        if (watch.interrupts() > 0) return ports;
        std::this_thread::sleep_for(kPresencePoll);
    }
}

// 0 when every device was updated and logged; else 6 when an update was abandoned, 4 when
// one failed, the first other code, and 7 (updated, not logged) only when nothing else
// went wrong.
int combinedExitCode(const std::vector<int>& codes) {
    // Abandoned is tested before UpdateFailed. For example, {0, 4, 6} gives 6, {0, 7, 3} gives 3,
    // and {0, 7} gives 7; an empty list gives kExitOk.
    for (const int worst : {kExitAbandoned, kExitUpdateFailed})
        if (std::find(codes.begin(), codes.end(), worst) != codes.end()) return worst;
    for (const int code : codes)
        if (code != kExitOk && code != kExitNotLogged) return code;
    if (std::find(codes.begin(), codes.end(), kExitNotLogged) != codes.end()) return kExitNotLogged;
    return kExitOk;
}

void printSummary(const std::vector<FlashReport>& reports, double seconds, bool json,
                  std::ostream& out) {
    const auto count = [&reports](FlashOutcome outcome) {
        return std::count_if(reports.begin(), reports.end(),
                             [outcome](const FlashReport& r) { return r.outcome == outcome; });
    };
    // Any outcome other than Success or Abandoned, such as NoDevice or FirmwareRefused, is counted
    // as failed. For example, 5 reports with 3 updated and 1 abandoned print "3 of 5 devices
    // updated, 1 abandoned, in …".
    const auto updated = count(FlashOutcome::Success);
    const auto abandoned = count(FlashOutcome::Abandoned);
    const auto total = static_cast<long>(reports.size());
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.3f", seconds);
    if (json) {
        out << "{\"summary\":{\"devices\":" << total << ",\"updated\":" << updated
            << ",\"failed\":" << total - updated - abandoned << ",\"abandoned\":" << abandoned
            << ",\"duration_s\":" << duration << "}}\n";
    } else {
        out << updated << " of " << total << " devices updated";
        if (abandoned > 0) out << ", " << abandoned << " abandoned,";
        out << " in " << duration << " s.\n";
    }
}

// Nothing was programmed: too few devices, or an interrupt before the first update. The
// run still gets its line in the log, and the exit code says which.
int endWithNoUpdate(const FlashPlan& plan, std::size_t present, bool interrupted,
                    CliEnvironment& env) {
    const FlashOptions& o = plan.options;
    FlashReport report;
    report.chip = o.chip;
    report.file = o.file;
    // Only chip and file are filled in, so the logged line names no device and no serial.
    report.outcome = interrupted ? FlashOutcome::Abandoned : FlashOutcome::NoDevice;
    logOutcome(plan, report);
    if (!o.json && interrupted) {
        env.err << "Interrupted before any update began; nothing was programmed.\n";
    } else if (!o.json) {
        env.err << "No device found: " << present << " matching device(s) "
                << "present" << (o.count > 0 ? ", fewer than --count asks" : "")
                << "; nothing was programmed.\n";
    }
    // With --json, the run still prints a summary with every count at 0 and a duration of 0.000.
    if (o.json) printSummary({}, 0, true, env.out);
    printUnlogged(report, env.err);
    return interrupted ? kExitAbandoned : kExitNoDevice;
}

}  // namespace

int runFlashMany(const FlashPlan& plan, PackageFlash& package, const FirmwareImage& image,
                 DeviceSession& session, StoppableBackend& devices, InterruptWatch& watch,
                 CliEnvironment& env) {
    const FlashOptions& o = plan.options;
    // Special devices are chosen by PackageFlash::findSpecialDevice, which this parallel path
    // never calls.
    if (package.hasSpecialDevices()) {
        env.err << "--all and --count take no package with special devices; use --device.\n";
        return kExitUsage;
    }
    const std::vector<std::string> ports =
        o.count > 0 ? waitForDevices(devices, plan, watch, env.err) : matchingPorts(devices, plan);
    // The interrupt is checked before the device count, so a run interrupted while waiting ends as
    // abandoned even if N devices arrived.
    if (watch.interrupts() > 0) return endWithNoUpdate(plan, ports.size(), true, env);
    if (ports.empty() || (o.count > 0 && ports.size() < static_cast<std::size_t>(o.count)))
        return endWithNoUpdate(plan, ports.size(), false, env);
    const bool quiet = o.json;
    // Output goes to a null stream under --json. The second argument is true only when standard
    // error is a terminal and --verbose is off.
    ProgressBoard board(quiet ? nullStream() : env.err, env.errIsTerminal && !o.verbose, ports);
    std::vector<std::unique_ptr<DeviceWorker>> workers;
    const auto start = std::chrono::steady_clock::now();
    // Each worker starts as soon as it is made, so early devices are already updating while later
    // workers are still being created. Each also gets its own clock, virtual when the session runs
    // in virtual time.
    for (std::size_t i = 0; i < ports.size(); ++i) {
        workers.push_back(std::make_unique<DeviceWorker>(ports[i], i, board));
        std::unique_ptr<Clock> clock;
        if (session.virtualTime()) {
            clock = std::make_unique<VirtualClock>();
        } else {
            clock = std::make_unique<SteadyClock>();
        }
        workers.back()->start(devices, std::move(clock), plan, package, image, env);
    }
    const std::size_t running = workers.size();
    // The handler is installed only after all workers have started. It just puts a note on the
    // board, with the count of workers captured here.
    watch.tell([&board, running](int interrupt) {
        board.note(interrupt == 1 ? "Interrupted: letting the " + std::to_string(running) +
                                        " update(s) finish (Ctrl-C again abandons them).\n"
                                  : std::string("Interrupted again: abandoning the updates.\n"));
    });
    std::vector<FlashReport> reports;
    // Workers are joined in port order, so a device that ends early waits here until every device
    // before it has been joined, and only then is its board line finished.
    for (auto& worker : workers) {
        worker->join();
        board.finish(worker->line(), outcomeLine(worker->report()));
        reports.push_back(worker->report());
    }
    // The handler is cleared before `board` goes out of scope, because the lambda holds a
    // reference to it.
    watch.tell({});
    // The time runs from before the first worker started to after the last join.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<int> codes;
    // Per-device reports are printed only after every thread has ended, so they never mix with the
    // board's live output.
    for (auto& worker : workers) {
        if (!quiet) env.err << worker->searchNotes();
        codes.push_back(printFlashReport(worker->report(), o.json, env));
    }
    printSummary(reports, seconds, o.json, env.out);
    return combinedExitCode(codes);
}

}  // namespace kzisp::cli
