// The streams and terminal facts a command runs with, so tests can run commands in-process.
#pragma once

#include <istream>
#include <ostream>

namespace kzisp::cli {

class StopRequests;

struct CliEnvironment {
    std::ostream& out;
    std::ostream& err;
    std::istream& in;
    bool errIsTerminal = false;
    bool inIsTerminal = false;
    // What stops kzisp-cli station; null: Ctrl-C and SIGTERM.
    StopRequests* stop = nullptr;
};

}  // namespace kzisp::cli
