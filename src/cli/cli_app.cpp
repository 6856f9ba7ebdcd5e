#include "cli/cli_app.h"

#include <CLI/CLI.hpp>
#include <string>

#include "cli/chips_command.h"
#include "cli/device_session.h"
#include "cli/devices_command.h"
#include "cli/exit_codes.h"
#include "cli/hex_number.h"
#include "sim/sim_boot_loader.h"

#ifndef KZISP_VERSION
#define KZISP_VERSION "0.0.0"
#endif

namespace kzisp::cli {

namespace {

constexpr const char* kDescription =
    "kzisp-cli: update the firmware of USB microcontrollers whose ISP boot loader is a HID "
    "device.\nWithout hardware, --simulate CHIP puts a simulated boot loader in place of the "
    "real devices.";

constexpr const char* kSimulateHelp =
    "Use a simulated device of chip CHIP instead of the real HID devices. "
    "It starts as application firmware 5E1B:4537 and answers as the chip's boot loader after "
    "the boot request. Options after a colon, comma-separated, e.g. KZM30220:boot,rev=1 "
    "(see README: Simulated device).";

struct Arguments {
    std::string simulate;
    bool verbose = false;
    std::string vid;
    std::string pid;
    uint32_t reportSize = 8;
};

// IDs come as text so that "0x5E1B" and "5E1B" both work and a typo gets a clear message.
bool readIds(const Arguments& args, DevicesOptions& options, std::ostream& err) {
    if (args.vid.empty() != args.pid.empty()) {
        err << "Give --vid and --pid together.\n";
        return false;
    }
    if (args.vid.empty()) return true;
    options.vid = ParseHex16(args.vid);
    options.pid = ParseHex16(args.pid);
    if (!options.vid || !options.pid) {
        err << "--vid and --pid take 1 to 4 hexadecimal digits, e.g. --vid 5E1B --pid 4537.\n";
        return false;
    }
    options.reportSize = args.reportSize;
    return true;
}

// The reports a simulated device saw, one hex-dump line each (real devices keep no log).
void printExchangeLog(DeviceSession& session, std::ostream& err) {
    if (SimBootLoader* device = session.simulatedDevice()) {
        for (const std::string& line : device->exchangeLines()) err << line << '\n';
    }
}

int runDevices(const Arguments& args, std::ostream& out, std::ostream& err) {
    DevicesOptions options;
    if (!readIds(args, options, err)) return kExitUsage;
    DeviceSession session;
    std::string error;
    if (!DeviceSession::create(args.simulate, session, error)) {
        err << error << '\n';
        return kExitUsage;
    }
    const int code = RunDevicesCommand(session.backend(), options, out, err);
    if (args.verbose) printExchangeLog(session, err);
    return code;
}

}  // namespace

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CLI::App app{kDescription, "kzisp-cli"};
    app.require_subcommand(0, 1);
    app.allow_extras();
    app.set_version_flag("--version", std::string("kzisp-cli ") + KZISP_VERSION);
    Arguments args;
    app.add_option("--simulate", args.simulate, kSimulateHelp)->option_text("CHIP[:OPTIONS]");
    app.add_flag("-v,--verbose", args.verbose, "Show every report exchanged with the device");
    app.fallthrough();

    CLI::App* chips = app.add_subcommand("chips", "List the chip names kzisp can program");
    CLI::App* devices = app.add_subcommand(
        "devices",
        "List HID interfaces; with --vid/--pid, run the device search and show what it found");
    devices->add_option("--vid", args.vid, "Vendor ID to search for (hexadecimal)");
    devices->add_option("--pid", args.pid, "Product ID to search for (hexadecimal)");
    devices->add_option("--report-size", args.reportSize, "Feature report payload size")
        ->check(CLI::IsMember({8, 64}))
        ->default_val(8);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e, out, err);
        return code == 0 ? kExitOk : kExitUsage;
    }
    if (!app.remaining().empty()) {
        err << "Unexpected argument '" << app.remaining().front()
            << "'. Commands: chips, devices. See kzisp-cli --help.\n";
        return kExitUsage;
    }
    if (*chips) return RunChipsCommand(out);
    if (*devices) return runDevices(args, out, err);
    err << "A command is required: chips or devices. See kzisp-cli --help.\n";
    return kExitUsage;
}

}  // namespace kzisp::cli
