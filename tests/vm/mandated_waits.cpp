// kzisp-mandated-waits: the waits the protocol prescribes for one whole update, the floor
// under any update's wall time. It runs the update as kzisp-cli does, on the simulated
// chip in virtual time, and adds up what the clock was asked to wait.
//
//   kzisp-mandated-waits CHIP FILE
//
// Prints the total in milliseconds.
#include <iostream>

#include "catalogue/chip_catalogue.h"
#include "sim/sim_attach.h"
#include "simulated_update.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: kzisp-mandated-waits CHIP FILE\n";
        return 2;
    }
    kzisp::SimConfig config;
    std::string specError;
    if (!kzisp::parseSimulationSpec(argv[1], config, specError)) {
        std::cerr << "kzisp-mandated-waits: " << specError << '\n';
        return 2;
    }
    kzisp::SimHidBackend backend;
    kzisp::attachSimulatedDevice(backend, config);
    kzisp::VirtualClock clock;
    std::string error;
    if (!kzisp::vm::runSimulatedUpdate(backend, {argv[1], argv[2]}, clock, error)) {
        std::cerr << "kzisp-mandated-waits: " << error << '\n';
        return 1;
    }
    std::cout << kzisp::vm::waitedMs(clock.waits()) << '\n';
    return 0;
}
