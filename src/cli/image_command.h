// kzisp-cli image: the image buffer an update would program, written to a file.
#pragma once

#include <string>

#include "cli/cli_environment.h"

namespace kzisp::cli {

struct ImageOptions {
    std::string chip;
    std::string file;
    std::string out;
};

int runImageCommand(const ImageOptions& options, CliEnvironment& env);

}  // namespace kzisp::cli
