/*
 * Runs the command line on the standard streams and tells it whether stderr and stdin are
 * terminals.
 */
#include <unistd.h>

#include <iostream>

#include "cli/cli_app.h"

int main(int argc, char** argv) {
    kzisp::cli::CliEnvironment env{std::cout, std::cerr, std::cin, isatty(STDERR_FILENO) == 1,
                                   isatty(STDIN_FILENO) == 1};
    return kzisp::cli::runCli(argc, argv, env);
}
