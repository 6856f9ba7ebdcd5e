// Exit codes of kzisp-cli, distinct so that scripts and production lines can branch.
#pragma once

namespace kzisp::cli {

enum ExitCode : int {
    kExitOk = 0,
    kExitFailure = 1,       // an operation failed (details on stderr)
    kExitUsage = 2,         // bad arguments
    kExitNoDevice = 3,      // no matching device interface
    kExitUpdateFailed = 4,  // the device did not take the update
    kExitFirmware = 5,      // the firmware file is unreadable or unsuitable for the chip
};

}  // namespace kzisp::cli
