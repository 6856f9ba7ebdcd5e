// What the devices of flash and station will write, tried before the first device: the
// rolling-code file (each device spends its serial there) and the production log. A file
// that cannot be written is refused now, with nothing spent, rather than after the first
// device has taken a serial it cannot record.
#pragma once

#include <ostream>

#include "cli/flash_command.h"
#include "cli/production_log.h"

namespace kzisp::cli {

// The plan's rolling-code file (if any) is writable and --log (if given) opens for
// appending; the log then carries the firmware's CRC-32 and becomes the plan's. kExitOk,
// or kExitFirmware (unusable input) after saying what cannot be written.
int checkOutputs(FlashPlan& plan, ProductionLog& log, std::ostream& err);

}  // namespace kzisp::cli
