// kzisp-cli check-settings: extracts a settings package as the updater does and shows
// every value the updater would take from it, with warnings for what it would ignore.
#pragma once

#include <string>

#include "cli/cli_environment.h"

namespace kzisp::cli {

struct CheckSettingsOptions {
    std::string package;
};

// kExitOk when the package could be read (warnings or not); kExitFailure when it could not.
int runCheckSettingsCommand(const CheckSettingsOptions& options, CliEnvironment& env);

}  // namespace kzisp::cli
