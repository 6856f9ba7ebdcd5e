// kzisp-cli station: watches for devices and programs each one as it arrives, several at
// once, until interrupted.
#pragma once

#include "cli/cli_environment.h"
#include "cli/flash_command.h"

namespace kzisp::cli {

class StopRequests;

struct StationOptions {
    FlashOptions firmware;         // what flash takes: chip, file, password, serials, log ...
    int stopAfter = 0;             // --stop-after N: take no device after the N-th; 0: no limit
    double durationSeconds = -1;   // --duration S: take no device after S seconds; <0: none
    StopRequests* stop = nullptr;  // null: Ctrl-C and SIGTERM
};

// Exit code: 0 when every device taken was updated, 4 when an update failed, 6 when a
// second interrupt abandoned running updates; 2, 5 as flash for what is wrong before.
int runStationCommand(const StationOptions& options, CliEnvironment& env);

}  // namespace kzisp::cli
