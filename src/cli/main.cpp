/*
 * Runs the command line on the process's standard output and error streams.
 */
#include <iostream>

#include "cli/cli_app.h"

int main(int argc, char** argv) {
    return kzisp::cli::RunCli(argc, argv, std::cout, std::cerr);
}
