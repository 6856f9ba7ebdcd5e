// kzisp-cli as a function of its arguments and two streams, so tests run it in-process.
#pragma once

#include <ostream>

namespace kzisp::cli {

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace kzisp::cli
