// kzisp-cli as a function of its arguments and environment, so tests run it in-process.
#pragma once

#include <ostream>

#include "cli/cli_environment.h"

namespace kzisp::cli {

int runCli(int argc, const char* const* argv, CliEnvironment& env);

// The same with no input and no terminal.
int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace kzisp::cli
