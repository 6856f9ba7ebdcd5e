// kzisp-cli inspect: what an updater program carries in its embedded package, and how
// the updater will take it.
#pragma once

#include <string>

#include "cli/cli_environment.h"

namespace kzisp::cli {

struct InspectOptions {
    std::string program;
};

// Exit 0 for a program with a package or none; 1 for a damaged or unreadable one.
int runInspectCommand(const InspectOptions& options, CliEnvironment& env);

}  // namespace kzisp::cli
