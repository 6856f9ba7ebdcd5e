// kzisp-cli flash: what Start does in the window, from a shell.
#pragma once

#include <optional>
#include <string>

#include "catalogue/device_defaults.h"
#include "cli/cli_environment.h"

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
};

int runFlashCommand(const FlashOptions& options, CliEnvironment& env);

}  // namespace kzisp::cli
