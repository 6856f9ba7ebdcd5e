#include "cli/station_command.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/device_worker.h"
#include "cli/exit_codes.h"
#include "cli/flash_setup.h"
#include "cli/json_text.h"
#include "cli/progress_board.h"
#include "cli/station_clock.h"
#include "cli/stop_requests.h"
#include "hid/stoppable_backend.h"
#include "services/polling_presence.h"
#include "timing/clock.h"

namespace kzisp::cli {

namespace {

std::optional<uint64_t> earliest(std::optional<uint64_t> a, std::optional<uint64_t> b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

struct Tally {
    int updated = 0;
    int failed = 0;
    int abandoned = 0;
    int notLogged = 0;                 // updated, but the log did not take their line
    std::vector<std::string> serials;  // in the order the devices ended
};

class Station {
  public:
    Station(const StationOptions& options, FlashSetup& setup, StopRequests& stop,
            CliEnvironment& env)
        : options_(options),
          o_(setup.plan.options),
          setup_(setup),
          stop_(stop),
          env_(env),
          clock_(setup.session.virtualTime()),
          backend_(setup.session.backend()),
          // Devices already attached when the station starts are arrivals too; a port must
          // stay empty PollingPresence::kGoneAfterMs to count as unplugged, so a device
          // that re-enumerates during its update is not a new one.
          presence_([this] { return matchingPorts(backend_, setup_.plan); },
                    PollingPresence::FirstLook::Arrivals),
          board_(o_.json ? nullStream() : env.err, false, {}) {
        setup_.plan.abandon = &backend_;
        presence_.start([this](const DeviceEvent& event) {
            if (event.change == DeviceChange::Arrived) arrivals_.push_back(event.path);
        });
    }

    int run();

  private:
    void heed(uint64_t now);
    void look(uint64_t now);
    void startWorker(const std::string& port);
    void reap();
    std::optional<uint64_t> nextMoment(uint64_t now) const;
    void printSummary(double seconds) const;
    int exitCode() const;

    const StationOptions& options_;
    const FlashOptions& o_;
    FlashSetup& setup_;
    StopRequests& stop_;
    CliEnvironment& env_;
    StationClock clock_;
    StoppableBackend backend_;
    PollingPresence presence_;
    std::vector<std::string> arrivals_;  // of the last look
    ProgressBoard board_;
    std::vector<std::unique_ptr<DeviceWorker>> workers_;
    bool accepting_ = true;
    int started_ = 0;
    Tally tally_;
};

// Interrupts, --duration and --stop-after: the first stops taking devices, the second
// interrupt abandons the updates that run.
void Station::heed(uint64_t now) {
    const int interrupts = stop_.count(now);
    if (interrupts >= 2 && !backend_.stopped()) {
        backend_.stop();
        clock_.release();
        board_.note("Interrupted again: abandoning " + std::to_string(workers_.size()) +
                    " running update(s).\n");
    }
    if (!accepting_) return;
    const bool timeUp = options_.durationSeconds >= 0 &&
                        static_cast<double>(now) >= options_.durationSeconds * 1000;
    const bool enough = options_.stopAfter > 0 && started_ >= options_.stopAfter;
    if (interrupts == 0 && !timeUp && !enough) return;
    accepting_ = false;
    std::string text = interrupts > 0 ? "Interrupted"
                       : timeUp       ? "--duration reached"
                                      : "--stop-after reached";
    text += ": taking no more devices";
    if (!workers_.empty() && !backend_.stopped())
        text += "; waiting for " + std::to_string(workers_.size()) +
                " running update(s) (Ctrl-C again abandons them)";
    board_.note(text + ".\n");
}

// New devices are programmed, each held by the presence while its update runs; a port
// that has been empty long enough is forgotten, so the device that comes back to it
// arrives anew.
void Station::look(uint64_t now) {
    arrivals_.clear();
    presence_.look(now);
    for (const std::string& port : arrivals_) {
        if (!accepting_) continue;
        presence_.hold(port, true);
        startWorker(port);
        ++started_;
        heed(now);
    }
}

void Station::startWorker(const std::string& port) {
    const std::size_t line = board_.addDevice(port);
    char arrived[96];
    std::snprintf(arrived, sizeof arrived, "arrived at %.3f s, %zu other update(s) running",
                  static_cast<double>(clock_.nowMs()) / 1000, workers_.size());
    board_.message(line, arrived);
    workers_.push_back(std::make_unique<DeviceWorker>(port, line, board_));
    std::unique_ptr<Clock> clock = clock_.workerClock();
    const Clock* mine = clock.get();
    workers_.back()->start(backend_, std::move(clock), setup_.plan, setup_.package, *setup_.image,
                           env_, [this, mine] { clock_.workerEnded(mine); });
}

// The updates that ended: their outcome on the board and on standard output.
void Station::reap() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        DeviceWorker& worker = **it;
        if (!worker.finished()) {
            ++it;
            continue;
        }
        worker.join();
        const FlashReport& report = worker.report();
        board_.finish(worker.line(), outcomeLine(report));
        // Other updates may be drawing: what goes to standard error goes by the board.
        std::ostringstream err;
        CliEnvironment env{env_.out, err, env_.in};
        printFlashReport(report, o_.json, env);
        board_.note(worker.searchNotes() + err.str());
        // A station runs for hours: each outcome reaches a pipe or a file as it happens.
        env_.out.flush();
        if (!report.logError.empty()) ++tally_.notLogged;
        if (report.outcome == FlashOutcome::Success) {
            ++tally_.updated;
        } else if (report.outcome == FlashOutcome::Abandoned) {
            ++tally_.abandoned;
        } else {
            ++tally_.failed;
        }
        if (!report.serial.empty()) tally_.serials.push_back(report.serial);
        presence_.hold(worker.port(), false);
        it = workers_.erase(it);
    }
}

// The next moment something is due: a simulated device arrives or leaves, an interrupt
// comes, --duration ends, an empty port counts as unplugged.
std::optional<uint64_t> Station::nextMoment(uint64_t now) const {
    std::optional<uint64_t> next =
        earliest(setup_.session.nextPresenceChange(now), stop_.nextAfter(now));
    if (accepting_ && options_.durationSeconds >= 0) {
        const auto end = static_cast<uint64_t>(options_.durationSeconds * 1000);
        if (end > now) next = earliest(next, end);
    }
    return earliest(next, presence_.nextDue());
}

int Station::run() {
    board_.note(
        "Station: programming each matching device as it arrives. Ctrl-C takes no more "
        "devices and lets the running updates finish; a second Ctrl-C abandons them.\n");
    while (true) {
        const uint64_t now = clock_.nowMs();
        setup_.session.applyPresence(now);
        reap();
        heed(now);
        if (!accepting_ && workers_.empty()) break;
        if (accepting_) look(now);
        clock_.advance(nextMoment(now));
    }
    printSummary(static_cast<double>(clock_.nowMs()) / 1000);
    return exitCode();
}

void Station::printSummary(double seconds) const {
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.3f", seconds);
    const int total = tally_.updated + tally_.failed + tally_.abandoned;
    if (o_.json) {
        env_.out << "{\"summary\":{\"devices\":" << total << ",\"updated\":" << tally_.updated
                 << ",\"failed\":" << tally_.failed << ",\"abandoned\":" << tally_.abandoned
                 << ",\"serials\":"
                 << jsonArray(tally_.serials, [](const std::string& s) { return jsonString(s); })
                 << ",\"duration_s\":" << duration << "}}\n";
        return;
    }
    env_.out << "Station: " << tally_.updated << " updated, " << tally_.failed << " failed, "
             << tally_.abandoned << " abandoned in " << duration << " s.";
    if (!tally_.serials.empty()) {
        env_.out << " Serials used:";
        for (const std::string& serial : tally_.serials) env_.out << ' ' << serial;
        env_.out << '.';
    }
    env_.out << '\n';
}

int Station::exitCode() const {
    if (tally_.abandoned > 0) return kExitAbandoned;
    if (tally_.failed > 0) return kExitUpdateFailed;
    if (tally_.notLogged > 0) return kExitNotLogged;
    return kExitOk;
}

}  // namespace

int runStationCommand(const StationOptions& options, CliEnvironment& env) {
    FlashSetup setup;
    if (const int code = prepareFlash(options.firmware, "station", setup, env); code != kExitOk)
        return code;
    if (setup.package.hasSpecialDevices()) {
        env.err << "station takes no package with special devices.\n";
        return kExitUsage;
    }
    std::optional<SignalStopRequests> signals;
    StopRequests& stop = options.stop != nullptr ? *options.stop : signals.emplace();
    Station station(options, setup, stop, env);
    const int code = station.run();
    for (const std::string& fault : setup.session.faultNotes())
        env.err << "--simulate: " << fault << '\n';
    return code;
}

}  // namespace kzisp::cli
