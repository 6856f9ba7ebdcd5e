// Exit codes of kzisp-cli, distinct so that scripts and production lines can branch.
#pragma once

namespace kzisp::cli {

enum ExitCode : int {
    kExitOk = 0,
    kExitFailure = 1,       // an operation failed (details on stderr)
    kExitUsage = 2,         // bad arguments
    kExitNoDevice = 3,      // no matching device interface
    kExitUpdateFailed = 4,  // the device did not take the update
    kExitFirmware = 5,      // unusable input: the firmware file is unreadable or unsuitable
                            // for the chip, or the rolling-code file or the log cannot be used
    kExitAbandoned = 6,     // an interrupt abandoned the updates (see kExitCodesHelp)
    kExitNotLogged = 7,     // updated, but its line could not be added to the production log
};

// The exit codes as --help and the README give them, word for word.
inline constexpr const char* kExitCodesHelp =
    "Exit codes: 0 success, 1 something other than the update failed (an output file or the "
    "--simulate dump could not be written, a package or updater could not be read), 2 bad "
    "arguments, 3 no matching device, 4 the device did not take the update, 5 unreadable or "
    "unsuitable firmware, or a rolling-code file or --log that cannot be read or written (said "
    "before any device), 6 interrupted: a second Ctrl-C or SIGTERM abandoned updates that were "
    "running (flash: or the first came before any update began), 7 updated, but a line of the "
    "--log production log could not be written (disk full?): the line is on stderr instead.";

}  // namespace kzisp::cli
