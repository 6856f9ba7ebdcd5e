// One device's update on a thread of its own, as flash --all and station run several at
// once: the worker sees only its device's port, programs its own copy of the image with
// its own host and clock, and draws on its line of the progress board.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_environment.h"
#include "cli/flash_command.h"
#include "cli/flash_report.h"
#include "cli/progress_board.h"

namespace kzisp {
class Clock;
class FirmwareImage;
class HidBackend;
}  // namespace kzisp

namespace kzisp::cli {

class PackageFlash;

// The identifiers (ports) of the devices the search would take: application firmware
// first, then (with the boot-loader search) devices already waiting in their boot loader.
std::vector<std::string> matchingPorts(HidBackend& backend, const FlashPlan& plan);

// A device's last word on its board line: "updated in 4.7 s" or "FAILED: why".
std::string outcomeLine(const FlashReport& report);

// Where progress goes under --json: nowhere.
std::ostream& nullStream();

class DeviceWorker {
  public:
    DeviceWorker(std::string port, std::size_t line, ProgressBoard& board);
    DeviceWorker(const DeviceWorker&) = delete;
    DeviceWorker& operator=(const DeviceWorker&) = delete;
    ~DeviceWorker();

    // Starts the update through `backend` (seen through the worker's port only) with its
    // waits on `clock`; `onDone` (may be empty) runs on the worker's thread as it ends.
    void start(HidBackend& backend, std::unique_ptr<Clock> clock, const FlashPlan& plan,
               PackageFlash& package, const FirmwareImage& image, CliEnvironment& env,
               std::function<void()> onDone = {});

    bool finished() const { return finished_.load(); }
    void join();
    // Read after join().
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
    std::unique_ptr<Clock> clock_;
    FlashReport report_;
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

}  // namespace kzisp::cli
