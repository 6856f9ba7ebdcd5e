// kzisp-cli flash: what Start does in the window, from a shell.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "catalogue/device_defaults.h"
#include "cli/cli_environment.h"
#include "cli/flash_report.h"
#include "engine/target_search.h"

namespace kzisp::cli {

// Which options were typed: with --package they take the place of the package's values.
struct FlashOverrides {
    bool password = false;
    bool ids = false;
    bool security = false;
    bool bootCmd = false;
    bool bootLoaderSearch = false;
};

struct FlashOptions {
    std::string package;  // an updater whose embedded package replaces --chip and --file
    FlashOverrides overrides;
    std::string chip;
    std::string file;
    std::string password{kDefaultPassword};
    std::string vid{kDefaultVidText};  // the application firmware's IDs
    std::string pid{kDefaultPidText};
    int security = 0;     // code security level of the 64-byte family
    std::string bootCmd;  // 16 hex digits replacing the boot request
    bool bootLoaderSearch = true;
    std::optional<bool> answerYes;
    bool json = false;
    bool verbose = false;
    std::string simulate;
    std::string device;          // --device: the port (or node) of the one device to program
    bool all = false;            // --all: every matching device, in parallel
    int count = 0;               // --count N: wait for N devices, then program them together
    double timeoutSeconds = -1;  // --timeout for --count; negative: wait as long as it takes
    std::string rollingCode;     // --rolling-code: the serial-number file (default: beside --file)
    std::string log;             // --log: the production log to append to
};

int runFlashCommand(const FlashOptions& options, CliEnvironment& env);

}  // namespace kzisp::cli

namespace kzisp {
class Clock;
class FirmwareImage;
class HidBackend;
class StoppableBackend;
}  // namespace kzisp

namespace kzisp::cli {

class PackageFlash;
class ProductionLog;
class TerminalHost;

// What every device of one flash command shares, checked and loaded before any device.
struct FlashPlan {
    FlashOptions options;
    uint32_t recordIndex = 0;
    TargetIds userIds;
    std::array<uint8_t, 4> bcd{};
    std::string rollingCodeFile;   // each device takes its serial from here; empty: none
    ProductionLog* log = nullptr;  // each device's outcome is appended here
    // Set when running updates are to be abandoned: they end as Abandoned, and one that
    // has not yet taken its serial takes none.
    const StoppableBackend* abandon = nullptr;
};

// Adds the report's line to the plan's log, if any; a line the log does not take is kept in
// the report (logError, unloggedLine) to be printed.
void logOutcome(const FlashPlan& plan, FlashReport& report);

// Searches `backend` as Start does, takes the device's serial (with a rolling-code file)
// and updates the device found with `image`; the report says how it went (outcome,
// device, serial, failing step, duration) and goes to the log. Safe to run for several
// devices at once, each with its own backend view, image, host and clock.
void flashOneDevice(HidBackend& backend, FlashPlan plan, PackageFlash& package,
                    FirmwareImage& image, TerminalHost& host, Clock& clock, FlashReport& report,
                    std::ostream& err);

}  // namespace kzisp::cli
