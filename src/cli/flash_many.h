// kzisp-cli flash --all / --count N: every matching device at once, one worker thread per
// device, each with its own view of the backend (its port), its image, host and clock, so
// one device's failure, unplug or stall never holds up another.
#pragma once

#include "cli/cli_environment.h"
#include "cli/flash_command.h"

namespace kzisp {
class FirmwareImage;
class StoppableBackend;
}  // namespace kzisp

namespace kzisp::cli {

class DeviceSession;
class InterruptWatch;
class PackageFlash;

// The devices are reached through `devices` (the session's backend, stopped by the second
// interrupt `watch` sees). The exit code: kExitOk only when every device was updated (see
// kzisp-cli flash --help).
int runFlashMany(const FlashPlan& plan, PackageFlash& package, const FirmwareImage& image,
                 DeviceSession& session, StoppableBackend& devices, InterruptWatch& watch,
                 CliEnvironment& env);

}  // namespace kzisp::cli
