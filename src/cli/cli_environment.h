// The streams and terminal facts a command runs with, so tests can run commands in-process.
#pragma once

#include <istream>
#include <ostream>

namespace kzisp::cli {

struct CliEnvironment {
    std::ostream& out;
    std::ostream& err;
    std::istream& in;
    bool errIsTerminal = false;
    bool inIsTerminal = false;
};

}  // namespace kzisp::cli
