// Runs kzisp-cli in-process with captured streams, and a scratch folder per test.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_app.h"
#include "cli/cli_environment.h"

namespace kzisp::cli::test {

struct CliRun {
    int code = -1;
    std::string out;
    std::string err;
};

inline CliRun RunKzispCli(const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<const char*> argv{"kzisp-cli"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out;
    std::ostringstream err;
    std::istringstream in(input);
    CliEnvironment env{out, err, in};
    CliRun run;
    run.code = RunCli(static_cast<int>(argv.size()), argv.data(), env);
    run.out = out.str();
    run.err = err.str();
    return run;
}

inline std::string ExamplePath(const char* name) {
    return std::string(KZISP_SOURCE_DIR) + "/examples/" + name;
}

inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A fresh folder for one test, removed with everything in it at the end.
class ScratchFolder {
  public:
    explicit ScratchFolder(const std::string& tag)
        : path_(std::filesystem::temp_directory_path() /
                ("kzisp-" + tag + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const char* name) const { return (path_ / name).string(); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            out.push_back(entry.path().filename().string());
        return out;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace kzisp::cli::test
