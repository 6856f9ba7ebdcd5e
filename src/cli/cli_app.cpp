#include "cli/cli_app.h"

#include <CLI/CLI.hpp>
#include <sstream>
#include <string>

#include "cli/check_settings_command.h"
#include "cli/chips_command.h"
#include "cli/device_session.h"
#include "cli/devices_command.h"
#include "cli/exit_codes.h"
#include "cli/flash_command.h"
#include "cli/hex_number.h"
#include "cli/image_command.h"
#include "cli/inspect_command.h"
#include "cli/pack_command.h"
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

constexpr const char* kFlashFooter =
    "Exit codes: 0 updated, 1 another operation failed (e.g. writing the --simulate dump), "
    "2 bad arguments, 3 no device, 4 the update failed, 5 unreadable or unsuitable firmware.\n"
    "Family-0 chips (KZM...) take QFW files; the others take Intel HEX or BIN files.";

struct GlobalArgs {
    std::string simulate;
    bool verbose = false;
};

struct DevicesArgs {
    std::string vid;
    std::string pid;
    uint32_t reportSize = 8;
};

// IDs come as text so that "0x5E1B" and "5E1B" both work and a typo gets a clear message.
bool readIds(const DevicesArgs& args, DevicesOptions& options, std::ostream& err) {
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

int runDevices(const GlobalArgs& global, const DevicesArgs& args, std::ostream& out,
               std::ostream& err) {
    DevicesOptions options;
    if (!readIds(args, options, err)) return kExitUsage;
    DeviceSession session;
    std::string error;
    if (!DeviceSession::create(global.simulate, session, error)) {
        err << error << '\n';
        return kExitUsage;
    }
    const int code = RunDevicesCommand(session.backend(), options, out, err);
    if (global.verbose) printExchangeLog(session, err);
    return code;
}

void addDevices(CLI::App& app, DevicesArgs& args) {
    CLI::App* devices = app.add_subcommand(
        "devices",
        "List HID interfaces; with --vid/--pid, run the device search and show what it found");
    devices->add_option("--vid", args.vid, "Vendor ID to search for (hexadecimal)");
    devices->add_option("--pid", args.pid, "Product ID to search for (hexadecimal)");
    devices->add_option("--report-size", args.reportSize, "Feature report payload size")
        ->check(CLI::IsMember({8, 64}))
        ->default_val(8);
}

CLI::App* addFlash(CLI::App& app, FlashOptions& o) {
    CLI::App* flash = app.add_subcommand("flash", "Update a chip's firmware");
    flash->footer(kFlashFooter);
    auto* chip = flash->add_option("--chip", o.chip, "Chip name (see `kzisp-cli chips`)");
    auto* file = flash->add_option("--file", o.file, "Firmware file: .qfw, .hex or .bin");
    flash
        ->add_option("--package", o.package,
                     "Run the update an updater built by `kzisp-cli pack` would run, from its "
                     "embedded package; options given as well override the package's values")
        ->excludes(chip)
        ->excludes(file);
    flash->add_option("--password", o.password, "ISP password, 8 decimal digits")
        ->default_str("53190724");
    flash->add_option("--vid", o.vid, "Vendor ID of the application firmware (hexadecimal)")
        ->default_str("5E1B");
    flash->add_option("--pid", o.pid, "Product ID of the application firmware (hexadecimal)")
        ->default_str("4537");
    flash->add_option("--security", o.security, "Code security level of the 32-bit family, 0-3")
        ->check(CLI::Range(0, 3))
        ->default_val(0);
    flash->add_option("--boot-cmd", o.bootCmd,
                      "16 hex digits sent instead of the default boot-loader request");
    flash->add_flag(
        "--no-boot-loader-search", [&o](int64_t) { o.bootLoaderSearch = false; },
        "Do not look for a device already in its boot loader");
    auto* yes = flash->add_flag(
        "--yes", [&o](int64_t) { o.answerYes = true; },
        "Answer Yes to the X'tal question (program anyway)");
    auto* no = flash->add_flag(
        "--no", [&o](int64_t) { o.answerYes = false; },
        "Answer No to the X'tal question (stop before erasing)");
    yes->excludes(no);
    flash->add_flag("--json", o.json, "Print one JSON object with the outcome on standard output");
    return flash;
}

// With --package, the options typed as well take the place of the package's values.
FlashOverrides explicitFlashOptions(const CLI::App& flash) {
    const auto given = [&flash](const char* name) { return flash.count(name) > 0; };
    return {given("--password"), given("--vid") || given("--pid"), given("--security"),
            given("--boot-cmd"), given("--no-boot-loader-search")};
}

void addPack(CLI::App& app, PackOptions& o) {
    CLI::App* pack = app.add_subcommand(
        "pack", "Build a self-contained updater: the kzisp program with a firmware package");
    pack->add_option("--chip", o.chip, "Chip name (see `kzisp-cli chips`)")->required();
    pack->add_option("--image", o.image, "Firmware file: .qfw, .hex or .bin")->required();
    pack->add_option("--out", o.out, "Where to write the updater")->required();
    pack->add_option("--password", o.password, "ISP password, 8 decimal digits");
    pack->add_option("--vid", o.vid, "Vendor ID of the application firmware, 4 hex digits");
    pack->add_option("--pid", o.pid, "Product ID of the application firmware, 4 hex digits");
    pack->add_option("--settings", o.settings, "Settings package (zip archive)");
    pack->add_option("--security", o.security, "Code security level, 0-3")->check(CLI::Range(0, 3));
    pack->add_option("--base", o.base,
                     "The program to copy (default: kzisp installed beside kzisp-cli)");
}

void addInspect(CLI::App& app, InspectOptions& o) {
    CLI::App* inspect =
        app.add_subcommand("inspect", "List the package an updater program carries");
    inspect->add_option("program", o.program, "The updater program")->required();
}

void addImage(CLI::App& app, ImageOptions& o) {
    CLI::App* image = app.add_subcommand(
        "image", "Write the 262,144-byte image an update would program, without a device");
    image->add_option("--chip", o.chip, "Chip name (see `kzisp-cli chips`)")->required();
    image->add_option("--file", o.file, "Firmware file: .qfw, .hex or .bin")->required();
    image->add_option("--out", o.out, "Where to write the image")->required();
}

void addCheckSettings(CLI::App& app, CheckSettingsOptions& o) {
    CLI::App* check = app.add_subcommand(
        "check-settings",
        "Extract a settings package as the updater does and show every value it would read");
    check->add_option("PACKAGE", o.package, "The settings package (.zip)")->required();
}

}  // namespace

int RunCli(int argc, const char* const* argv, CliEnvironment& env) {
    CLI::App app{kDescription, "kzisp-cli"};
    app.require_subcommand(0, 1);
    app.allow_extras();
    app.set_version_flag("--version", std::string("kzisp-cli ") + KZISP_VERSION);
    GlobalArgs global;
    app.add_option("--simulate", global.simulate, kSimulateHelp)->option_text("CHIP[:OPTIONS]");
    app.add_flag("-v,--verbose", global.verbose,
                 "Print every feature report to standard error: '> ' and the bytes sent, "
                 "'< ' and the bytes read");
    app.fallthrough();
    app.add_subcommand("chips", "List the chip names kzisp can program");
    DevicesArgs devicesArgs;
    addDevices(app, devicesArgs);
    FlashOptions flashOptions;
    CLI::App* flash = addFlash(app, flashOptions);
    ImageOptions imageOptions;
    addImage(app, imageOptions);
    CheckSettingsOptions checkSettingsOptions;
    addCheckSettings(app, checkSettingsOptions);
    PackOptions packOptions;
    addPack(app, packOptions);
    InspectOptions inspectOptions;
    addInspect(app, inspectOptions);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e, env.out, env.err) == 0 ? kExitOk : kExitUsage;
    }
    if (!app.remaining().empty()) {
        env.err
            << "Unexpected argument '" << app.remaining().front()
            << "'. Commands: chips, devices, flash, image, pack, inspect. See kzisp-cli --help.\n";
        return kExitUsage;
    }
    if (app.got_subcommand("chips")) return RunChipsCommand(env.out);
    if (app.got_subcommand("devices")) return runDevices(global, devicesArgs, env.out, env.err);
    if (app.got_subcommand("flash")) {
        flashOptions.simulate = global.simulate;
        flashOptions.verbose = global.verbose;
        flashOptions.overrides = explicitFlashOptions(*flash);
        return RunFlashCommand(flashOptions, env);
    }
    if (app.got_subcommand("image")) return RunImageCommand(imageOptions, env);
    if (app.got_subcommand("check-settings"))
        return RunCheckSettingsCommand(checkSettingsOptions, env);
    if (app.got_subcommand("pack")) return RunPackCommand(packOptions, env);
    if (app.got_subcommand("inspect")) return RunInspectCommand(inspectOptions, env);
    env.err << "A command is required: chips, devices, flash, image, pack or inspect. See "
               "kzisp-cli --help.\n";
    return kExitUsage;
}

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    std::istringstream noInput;
    CliEnvironment env{out, err, noInput};
    return RunCli(argc, argv, env);
}

}  // namespace kzisp::cli
