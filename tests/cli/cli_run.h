// Runs kzisp-cli in-process with captured streams, and a scratch folder per test.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_app.h"
#include "cli/cli_environment.h"
#include "support/scratch_folder.h"

namespace kzisp::cli::test {

struct CliRun {
    int code = -1;
    std::string out;
    std::string err;
};

// `stop`: what stops a station (null: Ctrl-C, as in the program).
inline CliRun runKzispCli(const std::vector<std::string>& args, const std::string& input = "",
                          StopRequests* stop = nullptr) {
    std::vector<const char*> argv{"kzisp-cli"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out;
    std::ostringstream err;
    std::istringstream in(input);
    CliEnvironment env{out, err, in};
    env.stop = stop;
    CliRun run;
    run.code = runCli(static_cast<int>(argv.size()), argv.data(), env);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// The source tree's examples/, or a copy named by KZISP_EXAMPLES (run_unprivileged.sh makes
// one where the user the case runs as cannot enter the source tree).
inline std::string examplePath(const char* name) {
    const char* copy = std::getenv("KZISP_EXAMPLES");
    return (copy != nullptr && *copy != '\0' ? std::string(copy)
                                             : std::string(KZISP_SOURCE_DIR) + "/examples") +
           "/" + name;
}

inline std::vector<uint8_t> readFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

using kzisp::test::ScratchFolder;

}  // namespace kzisp::cli::test
