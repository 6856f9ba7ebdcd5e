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
    kExitAbandoned = 6,     // station: a second interrupt abandoned running updates
};

// The exit codes as --help and the README give them, word for word.
inline constexpr const char* kExitCodesHelp =
    "Exit codes: 0 success, 1 something other than the update failed (an output file or the "
    "--simulate dump could not be written, a package or updater could not be read), 2 bad "
    "arguments, 3 no matching device, 4 the device did not take the update, 5 unreadable or "
    "unsuitable firmware, 6 (station) a second interrupt abandoned updates that were running.";

}  // namespace kzisp::cli
