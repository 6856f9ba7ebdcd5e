// What flash and station prepare before they touch any device: the arguments checked, the
// firmware loaded, the rolling-code file found, the production log opened and the
// devices (real or simulated) ready.
#pragma once

#include <memory>

#include "cli/cli_environment.h"
#include "cli/device_session.h"
#include "cli/flash_command.h"
#include "cli/flash_package.h"
#include "cli/flash_report.h"
#include "cli/production_log.h"
#include "image/firmware_image.h"

namespace kzisp::cli {

struct FlashSetup {
    FlashPlan plan;
    std::unique_ptr<FirmwareImage> image = std::make_unique<FirmwareImage>();
    PackageFlash package;
    ProductionLog log;
    DeviceSession session;
    FlashReport report;  // the chip, the file and the firmware's warnings, for every device
};

// Fills `setup` from `options` for the command `command` ("flash" or "station"): kExitOk,
// or the exit code after saying what is wrong.
int prepareFlash(const FlashOptions& options, const char* command, FlashSetup& setup,
                 CliEnvironment& env);

}  // namespace kzisp::cli
