// kzisp-cli pack: builds a self-contained updater, a copy of the kzisp program with the
// firmware, chip name, password, USB IDs, security level and settings package appended
// as its embedded package.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "cli/cli_environment.h"

namespace kzisp::cli {

struct PackOptions {
    std::string chip;
    std::string image;  // a firmware file: .qfw, .hex or .bin, as flash takes it
    std::string out;
    std::optional<std::string> password;  // left out: the updater uses its default
    std::optional<std::string> vid;
    std::optional<std::string> pid;
    std::optional<std::string> settings;
    std::optional<int> security;
    std::optional<std::string> base;  // default: kzisp beside kzisp-cli
};

// Every input is checked the way the updater will take it before anything is written; on
// a refusal no output file exists.
int runPackCommand(const PackOptions& options, CliEnvironment& env);

// The GUI program installed beside the running kzisp-cli.
std::filesystem::path defaultUpdaterBase();

}  // namespace kzisp::cli
