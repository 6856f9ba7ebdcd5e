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

// Abandoned: cut off by a second interrupt of kzisp-cli station; the chip stays in its
// boot loader, partly programmed, until it is programmed again.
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
};

// "5E1B:4537"
std::string hexIds(TargetIds ids);

// "success", "failed", "abandoned", "no_device" or "firmware_refused".
const char* outcomeName(FlashOutcome outcome);

// Prints the report (JSON on standard output when `json`) and returns the exit code.
int printFlashReport(const FlashReport& report, bool json, CliEnvironment& env);

// A hint for the user after a failed step, or empty.
std::string failureHint(const FailureDetail& failure);

}  // namespace kzisp::cli
