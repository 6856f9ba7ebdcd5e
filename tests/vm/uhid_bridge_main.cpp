// kzisp-uhid-bridge: a simulated chip as a kernel HID device, for tests of the real hidraw
// path (the VM test). Not installed.
//
//   kzisp-uhid-bridge SPEC [--unplug-after N] [--reidentify-after MS] [--dump FILE]
//                     [--uhid PATH] [--phys TEXT]
//
// SPEC is the --simulate text of kzisp-cli. The bridge runs until SIGTERM or SIGINT, or
// until it has unplugged the device; then it writes the chip's memory to the dump file.
// A chip that changed identity (boot loader, user mode) is shown with its new IDs once the
// host has left the device closed for MS milliseconds, longer than any wait of an update.
#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "uhid_bridge.h"

namespace {

using kzisp::vm::UhidBridge;
using kzisp::vm::UhidEvent;

bool writeEvent(int fd, const UhidEvent& event) {
    const ssize_t n = ::write(fd, event.data(), event.size());
    return n == static_cast<ssize_t>(event.size());
}

// Seconds since boot, the clock of /proc/uptime, so a script can time what followed a note.
std::string uptime() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    char text[32];
    std::snprintf(text, sizeof text, "%ld.%03ld", static_cast<long>(now.tv_sec),
                  now.tv_nsec / 1000000);
    return text;
}

void printNotes(UhidBridge& bridge) {
    for (const std::string& note : bridge.takeNotes())
        std::cout << "bridge: [" << uptime() << "] " << note << '\n';
    std::cout.flush();
}

int signalDescriptor() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0) return -1;
    return signalfd(-1, &signals, SFD_CLOEXEC);
}

using SteadyTime = std::chrono::steady_clock::time_point;

// Milliseconds poll() may sleep before the pending re-identification is due; -1: none.
// Every open ends the pending state, so every close starts the quiet time anew.
// `due` is max() while nothing is pending.
int pollTimeout(const UhidBridge& bridge, SteadyTime& due, std::chrono::milliseconds quiet) {
    if (!bridge.identityPending()) {
        due = SteadyTime::max();
        return -1;
    }
    const auto now = std::chrono::steady_clock::now();
    if (due == SteadyTime::max()) due = now + quiet;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - now);
    return static_cast<int>(std::max<int64_t>(0, left.count()));
}

// Serves the kernel's requests until a signal or the unplug; false on an I/O failure.
bool serve(int uhid, int signals, UhidBridge& bridge, std::chrono::milliseconds quiet) {
    if (!writeEvent(uhid, bridge.plugIn())) return false;
    printNotes(bridge);
    UhidEvent buffer(kzisp::vm::uhidEventSize());
    SteadyTime due = SteadyTime::max();
    while (!bridge.unplugged()) {
        pollfd fds[2] = {{uhid, POLLIN, 0}, {signals, POLLIN, 0}};
        const int ready = ::poll(fds, 2, pollTimeout(bridge, due, quiet));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (ready == 0) {
            for (const UhidEvent& event : bridge.reidentify()) {
                if (!writeEvent(uhid, event)) return false;
            }
            due = SteadyTime::max();
            printNotes(bridge);
            continue;
        }
        if (fds[1].revents != 0) break;
        if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) return false;
        const ssize_t n = ::read(uhid, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        const auto events = bridge.onEvent({buffer.data(), static_cast<std::size_t>(n)});
        for (const UhidEvent& event : events) {
            if (!writeEvent(uhid, event)) return false;
        }
        printNotes(bridge);
    }
    if (bridge.present()) writeEvent(uhid, kzisp::vm::makeDestroy());
    return true;
}

bool dumpFlash(const UhidBridge& bridge, const std::string& path) {
    const std::vector<uint8_t> memory = bridge.device().flash();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(memory.data()),
              static_cast<std::streamsize>(memory.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"A simulated chip as a kernel HID device through /dev/uhid"};
    std::string spec;
    std::string dump;
    std::string uhidPath = "/dev/uhid";
    std::string phys = UhidBridge::kDefaultPhys;
    std::optional<uint32_t> unplugAfter;
    unsigned reidentifyAfterMs = 10000;
    app.add_option("spec", spec, "Chip and options, as kzisp-cli --simulate takes them")
        ->required();
    app.add_option("--unplug-after", unplugAfter, "Destroy the device after N reports")
        ->check(CLI::PositiveNumber);
    app.add_option("--reidentify-after", reidentifyAfterMs,
                   "Show a changed identity after the device has been closed this many ms")
        ->check(CLI::Range(0u, 3600000u));
    app.add_option("--dump", dump, "Write the chip's memory to FILE at exit");
    app.add_option("--uhid", uhidPath, "The uhid device node");
    app.add_option("--phys", phys,
                   "Where the device says it sits (HID_PHYS, the host's port for it); "
                   "each of several bridges needs its own");
    CLI11_PARSE(app, argc, argv);

    kzisp::SimConfig config;
    std::string error;
    if (!kzisp::parseSimulationSpec(spec, config, error)) {
        std::cerr << "kzisp-uhid-bridge: " << error << '\n';
        return 2;
    }
    if (dump.empty()) dump = config.dumpPath;
    const int signals = signalDescriptor();
    const int uhid = ::open(uhidPath.c_str(), O_RDWR | O_CLOEXEC);
    if (uhid < 0 || signals < 0) {
        std::perror(uhid < 0 ? uhidPath.c_str() : "signalfd");
        return 1;
    }
    UhidBridge bridge(config, unplugAfter, phys);
    const bool served = serve(uhid, signals, bridge, std::chrono::milliseconds(reidentifyAfterMs));
    if (!served) std::perror("kzisp-uhid-bridge: /dev/uhid");
    ::close(uhid);
    std::cout << "bridge: " << bridge.reports() << " reports, "
              << bridge.device().protocolErrors().size() << " protocol errors\n";
    for (const std::string& line : bridge.device().protocolErrors())
        std::cout << "bridge: protocol error: " << line << '\n';
    if (!dump.empty() && !dumpFlash(bridge, dump)) {
        std::cerr << "kzisp-uhid-bridge: cannot write " << dump << '\n';
        return 1;
    }
    return served ? 0 : 1;
}
