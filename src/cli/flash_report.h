// The outcome of kzisp-cli flash, as a line for people or one JSON object for programs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_environment.h"
#include "engine/job_host.h"
#include "engine/target_search.h"

namespace kzisp::cli {

// Abandoned: cut off by a second interrupt (Ctrl-C, SIGTERM); the chip stays in its boot
// loader, partly programmed, until it is programmed again.
enum class FlashOutcome { Success, Failed, Abandoned, NoDevice, FirmwareRefused };

struct FlashReport {
    FlashOutcome outcome = FlashOutcome::Failed;
    std::string chip;
    std::string file;
    std::string device;          // path of the interface programmed
    std::string id;              // the device's identifier (--device) once known
    bool severalAtOnce = false;  // one of several devices: its lines name it
    std::string serial;          // the rolling code written into its image; empty without one
    TargetIds ids;
    uint32_t interfaces = 0;
    double seconds = 0;
    std::string reason;  // why the firmware was refused, or why the device could not be used
    std::optional<FailureDetail> failure;
    std::vector<int> statusCodes;
    std::vector<std::string> warnings;
    // Why the device's line could not be added to the production log, and that line: it
    // goes to standard error instead, and an update that succeeded exits kExitNotLogged.
    std::string logError;
    std::string unloggedLine;
};

// "5E1B:4537"
std::string hexIds(TargetIds ids);

// "success", "failed", "abandoned", "no_device" or "firmware_refused".
const char* outcomeName(FlashOutcome outcome);

// Prints the report (JSON on standard output when `json`) and returns the exit code. A
// line the log did not take goes to standard error, with --json too.
int printFlashReport(const FlashReport& report, bool json, CliEnvironment& env);

// The warning for a line the log did not take, and the line itself, on `err`; nothing
// when the log took it.
void printUnlogged(const FlashReport& report, std::ostream& err);

// A hint for the user after a failed step, or empty.
std::string failureHint(const FailureDetail& failure);

}  // namespace kzisp::cli
