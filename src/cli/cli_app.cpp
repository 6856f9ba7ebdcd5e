/*
 * Builds the whole command line with CLI11: global options, then one subcommand per entry of the
 * command table, each with its options and help footer, all writing into one CliArgs. runCli
 * parses, rejects leftover arguments and calls the run function of the single subcommand given,
 * and the table order drives help, dispatch and the usage lines alike. Run functions copy the
 * global --simulate and --verbose into the command's options and, for flash and station, record
 * which firmware options were typed so that those override a package's values. Parse errors,
 * --help and --version included, end through CLI11's exit, mapped to kExitOk or kExitUsage.
 */
#include "cli/cli_app.h"

#include <CLI/CLI.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bytes/hex_text.h"
#include "catalogue/device_defaults.h"
#include "cli/check_settings_command.h"
#include "cli/chips_command.h"
#include "cli/device_session.h"
#include "cli/devices_command.h"
#include "cli/exit_codes.h"
#include "cli/flash_command.h"
#include "cli/image_command.h"
#include "cli/inspect_command.h"
#include "cli/pack_command.h"
#include "cli/station_command.h"
#include "sim/sim_boot_loader.h"

#ifndef KZISP_VERSION
// Builds without a defined version report 0.0.0 in --version.
#define KZISP_VERSION "0.0.0"
#endif

namespace kzisp::cli {

namespace {

constexpr const char* kDescription =
    "kzisp-cli: update the firmware of USB microcontrollers whose ISP boot loader is a HID "
    "device.\nWithout hardware, --simulate CHIP puts a simulated boot loader in place of the "
    "real devices.";

// The default application IDs come from the device defaults, so this help stays in step with them.
std::string simulateHelp() {
    return "Use a simulated device of chip CHIP instead of the real HID devices. "
           "It starts as application firmware " +
           std::string(kDefaultVidText) + ":" + std::string(kDefaultPidText) +
           " and answers as the chip's boot loader after the boot request. Options after a "
           "colon, comma-separated, e.g. KZM30220:boot,rev=1 (see README: Simulated device).";
}

// The footer of flash --help, placed ahead of the exit-code help.
constexpr const char* kFlashNotes =
    "Family-0 chips (KZM...) take QFW files; the others take Intel HEX or BIN files.\n"
    "With --all or --count: 0 only when every device was updated (and logged); 6 when an "
    "interrupt abandoned updates; else 4 when any device's update failed; 3 when no device "
    "(or fewer than --count before --timeout) was present, and then none is programmed; 7 "
    "when every device was updated but a log line could not be written.\n"
    "Ctrl-C (or SIGTERM) lets the running updates finish; a second Ctrl-C abandons them "
    "between two reports, as in station. Every serial taken gets its log line either way.\n"
    "The X'tal question: some chips keep their oscillator (crystal) setting in the code "
    "option. When the image's setting differs from the chip's, the update asks before "
    "erasing whether to program the image's setting anyway. --yes answers yes, --no answers "
    "no (nothing is changed); with neither and no terminal to ask, the answer is no.";

// The footer of station --help; like flash, it is followed by the exit-code help.
constexpr const char* kStationNotes =
    "A production station: every matching device already attached, and every one plugged "
    "in later, is updated as it comes, each by a worker of its own beside those already "
    "running. A device is updated once while it stays plugged in; one that is unplugged "
    "(its port empty for 2 s) and plugged in again is updated again, and a device that "
    "re-enumerates into its boot loader during its own update is the same device.\n"
    "Ctrl-C (or SIGTERM) takes no more devices and lets the running updates finish; a "
    "second Ctrl-C abandons them between two reports: an abandoned chip that had taken its "
    "boot request stays in its boot loader with its flash partly erased or written and runs "
    "no firmware until it is updated again (plug it in again, or run station or flash once "
    "more: the boot-loader search finds it); one abandoned before that is untouched. A serial "
    "number is taken as a device's update starts and is spent "
    "from then on, whatever the outcome: an abandoned device's serial is not handed out "
    "again. The rolling-code file and the --log file are never left half-written; the log "
    "gets one whole line per device, abandoned ones included.\n"
    "Ends with a summary: devices updated, failed and abandoned, and the serials used.\n"
    "Exit: 0 when every device taken was updated (or none came); 6 when a second interrupt "
    "abandoned updates; else 4 when an update failed; else 7 when a log line could not be "
    "written; 2 and 5 as for flash, before any device.\n"
    "Without hardware: --simulate 'KZM30220:fast;KZM30220:fast,arrive=3000,leave=9000' "
    "makes a second device arrive 3 s after the start and leave at 9 s (see README: "
    "Simulated device).";

// Attached through the command table as the chips footer, without the exit-code help.
constexpr const char* kChipsNotes =
    "Columns: Name is the name --chip takes; Record is the boot-loader variant the name "
    "belongs to (names of one record are programmed alike); Family is 0 for the KZM chips "
    "that take QFW files, 1 and 2 for those that take HEX or BIN files; Boot loader is the "
    "USB VID:PID the chip has in its boot loader; Report is the feature report payload in "
    "bytes (8 or 64).";

// The devices options as typed; readIds turns them into DevicesOptions.
struct DevicesArgs {
    std::string vid;
    std::string pid;
    // The payload size, used only when IDs are given.
    uint32_t reportSize = 8;
    bool json = false;
};

// Everything the command line can set: the options before the command and each command's own.
struct CliArgs {
    // The --simulate text; empty means the real devices.
    std::string simulate;
    bool verbose = false;
    DevicesArgs devices;
    FlashOptions flash;
    StationOptions station;
    ImageOptions image;
    CheckSettingsOptions checkSettings;
    PackOptions pack;
    InspectOptions inspect;
    // chips has only --json, so it sits here outside any options struct.
    bool chipsJson = false;
};

// IDs come as text so that "0x5E1B" and "5E1B" both work and a typo gets a clear message.
bool readIds(const DevicesArgs& args, DevicesOptions& options, std::ostream& err) {
    // Giving exactly one of the two is an error; giving neither leaves options untouched, so the
    // command lists interfaces instead of searching.
    if (args.vid.empty() != args.pid.empty()) {
        err << "Give --vid and --pid together.\n";
        return false;
    }
    if (args.vid.empty()) return true;
    options.vid = hexUsbId(args.vid);
    options.pid = hexUsbId(args.pid);
    // A falsy result from hexUsbId counts as unreadable text for either ID.
    if (!options.vid || !options.pid) {
        err << "--vid and --pid take 1 to 4 hexadecimal digits, e.g. --vid 5E1B --pid 4537.\n";
        return false;
    }
    // The report size is copied only when IDs were given; without them it stays at its default.
    options.reportSize = args.reportSize;
    return true;
}

// The reports a simulated device saw, one hex-dump line each (real devices keep no log).
void printExchangeLog(DeviceSession& session, std::ostream& err) {
    // Prints nothing without --simulate, and with several simulated devices only the first one's
    // exchanges.
    if (SimBootLoader* device = session.simulatedDevice()) {
        for (const std::string& line : device->exchangeLines()) err << line << '\n';
    }
}

// A --simulate text that cannot be parsed is a usage error, reported before any device is touched.
int runDevices(CliArgs& args, const CLI::App&, CliEnvironment& env) {
    DevicesOptions options;
    if (!readIds(args.devices, options, env.err)) return kExitUsage;
    options.json = args.devices.json;
    DeviceSession session;
    std::string error;
    // The session's destructor writes any simulated memory dump the spec asked for once this
    // function returns.
    if (!DeviceSession::create(args.simulate, session, error)) {
        env.err << error << '\n';
        return kExitUsage;
    }
    const int code = runDevicesCommand(session.backend(), options, env.out, env.err);
    // The exchange log follows the command's own output, and only with --verbose.
    if (args.verbose) printExchangeLog(session, env.err);
    return code;
}

void addDevices(CLI::App& devices, CliArgs& args) {
    devices.add_option("--vid", args.devices.vid, "Vendor ID to search for (hexadecimal)");
    devices.add_option("--pid", args.devices.pid, "Product ID to search for (hexadecimal)");
    // The check rejects any size other than 8 or 64 at parse time, as a usage error.
    devices.add_option("--report-size", args.devices.reportSize, "Feature report payload size")
        ->check(CLI::IsMember({8, 64}))
        ->default_val(8);
    devices.add_flag("--json", args.devices.json,
                     "Print one JSON object on standard output: the interfaces, or the search "
                     "and the devices it found");
}

void addChips(CLI::App& chips, CliArgs& args) {
    chips.add_flag("--json", args.chipsJson,
                   "Print one JSON object on standard output: every chip name with its record, "
                   "family, boot-loader IDs and report size");
}

// Declared ahead because runStation uses it before its definition below.
FlashOverrides explicitFlashOptions(const CLI::App& command);

// The firmware options flash and station share: what to program and how.
void addFirmwareOptions(CLI::App& command, FlashOptions& o, const char* jsonHelp) {
    // The handles are kept so that --package below can refuse to be combined with --chip or
    // --file.
    auto* chip = command.add_option("--chip", o.chip, "Chip name (see `kzisp-cli chips`)");
    auto* file = command.add_option("--file", o.file, "Firmware file: .qfw, .hex or .bin");
    command
        .add_option("--package", o.package,
                    "Run the update an updater built by `kzisp-cli pack` would run, from its "
                    "embedded package; options given as well override the package's values")
        ->excludes(chip)
        ->excludes(file);
    // default_str only changes the text --help shows; it does not assign o.password.
    command.add_option("--password", o.password, "ISP password, 8 decimal digits")
        ->default_str(std::string(kDefaultPassword));
    command.add_option("--vid", o.vid, "Vendor ID of the application firmware (hexadecimal)")
        ->default_str(std::string(kDefaultVidText));
    command.add_option("--pid", o.pid, "Product ID of the application firmware (hexadecimal)")
        ->default_str(std::string(kDefaultPidText));
    // Range(0, 3) rejects other security levels at parse time, before any command runs.
    command.add_option("--security", o.security, "Code security level of the 32-bit family, 0-3")
        ->check(CLI::Range(0, 3))
        ->default_val(0);
    command.add_option("--boot-cmd", o.bootCmd,
                       "16 hex digits sent instead of the default boot-loader request");
    // Flags with callbacks set the field only when typed, so an untyped flag leaves the
    // FlashOptions value in place.
    command.add_flag(
        "--no-boot-loader-search", [&o](int64_t) { o.bootLoaderSearch = false; },
        "Do not look for a device already in its boot loader");
    auto* yes = command.add_flag(
        "--yes", [&o](int64_t) { o.answerYes = true; },
        "Answer Yes to the X'tal question (program anyway)");
    // --yes and --no write the same field and cannot both be given; with neither, answerYes keeps
    // its prior value.
    auto* no = command.add_flag(
        "--no", [&o](int64_t) { o.answerYes = false; },
        "Answer No to the X'tal question (stop before erasing)");
    yes->excludes(no);
    command.add_flag("--json", o.json, jsonHelp);
    // Excluding by name needs --package to be declared on this command already, which it is a few
    // lines up.
    command
        .add_option("--rolling-code", o.rollingCode,
                    "Serial-number (rolling-code) file; default: the .INI beside --file, as "
                    "the window finds it. Each device takes the next serial as its update "
                    "starts; a failed update's serial is spent")
        ->excludes("--package");
    command.add_option("--log", o.log,
                       "Append one JSON line per device to this production log: time, device, "
                       "chip, firmware file and CRC-32, serial, outcome, failing step, duration");
}

void addFlash(CLI::App& flash, CliArgs& args) {
    FlashOptions& o = args.flash;
    flash.footer(std::string(kFlashNotes) + "\n" + kExitCodesHelp);
    addFirmwareOptions(flash, o,
                       "Print one JSON object with the outcome on standard output (with --all or "
                       "--count: one line per device, then a summary object)");
    auto* device = flash.add_option(
        "--device", o.device,
        "Program only this device: its identifier from `kzisp-cli devices` (the USB port, "
        "e.g. 1-2.3, or sim/N) or its node (/dev/hidrawN); followed into its boot loader "
        "by its port");
    auto* all =
        flash.add_flag("--all", o.all, "Program every matching device at once, one worker each");
    // PositiveNumber makes --count 0 a parse error.
    auto* count = flash
                      .add_option("--count", o.count,
                                  "Wait until N matching devices are present, then program "
                                  "them at once")
                      ->check(CLI::PositiveNumber);
    // --timeout is rejected unless --count is given too.
    flash
        .add_option("--timeout", o.timeoutSeconds,
                    "With --count: give up after this many seconds (default: wait)")
        ->needs(count)
        ->check(CLI::NonNegativeNumber);
    // Set up once all three exist: one device, every device and a count of devices exclude one
    // another.
    device->excludes(all)->excludes(count);
    all->excludes(count);
}

void addStation(CLI::App& station, CliArgs& args) {
    StationOptions& o = args.station;
    station.footer(std::string(kStationNotes) + "\n" + kExitCodesHelp);
    // Station shares the firmware options through its nested FlashOptions, with its own --json
    // help.
    addFirmwareOptions(station, o.firmware,
                       "Print one JSON line per device on standard output as its update ends, "
                       "then a summary object with the serials used");
    // --stop-after and --duration may be combined; nothing here makes them exclude each other.
    station
        .add_option("--stop-after", o.stopAfter,
                    "Take no more devices after the N-th (e.g. one tray of N boards), finish "
                    "the running updates and end")
        ->check(CLI::PositiveNumber);
    station
        .add_option("--duration", o.durationSeconds,
                    "Take no more devices after this many seconds (e.g. one shift), finish the "
                    "running updates and end")
        ->check(CLI::NonNegativeNumber);
}

int runStation(CliArgs& args, const CLI::App& station, CliEnvironment& env) {
    // Global options are parsed into CliArgs rather than the command's options, so they are copied
    // in here before running.
    args.station.firmware.simulate = args.simulate;
    args.station.firmware.verbose = args.verbose;
    args.station.firmware.overrides = explicitFlashOptions(station);
    // A null stop from the environment leaves station to react to Ctrl-C and SIGTERM.
    args.station.stop = env.stop;
    return runStationCommand(args.station, env);
}

// With --package, the options typed as well take the place of the package's values.
FlashOverrides explicitFlashOptions(const CLI::App& flash) {
    // count() is above zero only for options typed on this command, so help defaults never
    // override a package.
    const auto given = [&flash](const char* name) { return flash.count(name) > 0; };
    // One flag covers both IDs: typing either --vid or --pid overrides the package's pair.
    return {given("--password"), given("--vid") || given("--pid"), given("--security"),
            given("--boot-cmd"), given("--no-boot-loader-search")};
}

int runFlash(CliArgs& args, const CLI::App& flash, CliEnvironment& env) {
    // Flash gets the same copied globals and override record as station, from its own options.
    args.flash.simulate = args.simulate;
    args.flash.verbose = args.verbose;
    args.flash.overrides = explicitFlashOptions(flash);
    return runFlashCommand(args.flash, env);
}

// pack's ID and password options have no defaults here; untyped ones stay as PackOptions holds
// them.
void addPack(CLI::App& pack, CliArgs& args) {
    PackOptions& o = args.pack;
    // --chip, --image and --out must all be typed for pack; CLI11 reports any that is missing.
    pack.add_option("--chip", o.chip, "Chip name (see `kzisp-cli chips`)")->required();
    pack.add_option("--image", o.image, "Firmware file: .qfw, .hex or .bin")->required();
    pack.add_option("--out", o.out, "Where to write the updater")->required();
    pack.add_option("--password", o.password, "ISP password, 8 decimal digits");
    pack.add_option("--vid", o.vid, "Vendor ID of the application firmware, 4 hex digits");
    pack.add_option("--pid", o.pid, "Product ID of the application firmware, 4 hex digits");
    pack.add_option("--settings", o.settings, "Settings package (zip archive)");
    pack.add_option("--security", o.security, "Code security level, 0-3")->check(CLI::Range(0, 3));
    pack.add_option("--base", o.base,
                    "The program to copy (default: kzisp installed beside kzisp-cli)");
}

void addInspect(CLI::App& inspect, CliArgs& args) {
    inspect.add_option("program", args.inspect.program, "The updater program")->required();
}

// image needs a chip, a firmware file and an output path, and talks to no device.
void addImage(CLI::App& image, CliArgs& args) {
    ImageOptions& o = args.image;
    image.add_option("--chip", o.chip, "Chip name (see `kzisp-cli chips`)")->required();
    image.add_option("--file", o.file, "Firmware file: .qfw, .hex or .bin")->required();
    image.add_option("--out", o.out, "Where to write the image")->required();
}

// A positional: the package path follows the command name without an option flag.
void addCheckSettings(CLI::App& check, CliArgs& args) {
    check.add_option("PACKAGE", args.checkSettings.package, "The settings package (.zip)")
        ->required();
}

// One command of kzisp-cli. --help lists the commands in this order, the dispatch finds
// them here, and the usage lines name them from here.
struct CliCommand {
    const char* name;
    const char* summary;                                   // its line in --help
    void (*addOptions)(CLI::App& command, CliArgs& args);  // null: it takes none
    const char* notes;  // shown after its options by its --help; null: none
    int (*run)(CliArgs& args, const CLI::App& command, CliEnvironment& env);
    // Named by the usage lines of a missing or unexpected command. check-settings came
    // after those lines, which scripts may match, and they stay as they were.
    bool inUsageLines;
};

// The order here is the order of --help, of dispatch and of the usage lines; the run lambdas only
// forward the command's options to its runner.
const CliCommand kCommands[] = {
    {"chips", "List the chip names kzisp can program", addChips, kChipsNotes,
     [](CliArgs& args, const CLI::App&, CliEnvironment& env) {
         return runChipsCommand(env.out, args.chipsJson);
     },
     true},
    {"devices",
     "List HID interfaces; with --vid/--pid, run the device search and show what it found",
     addDevices, nullptr, runDevices, true},
    {"flash", "Update a chip's firmware", addFlash, nullptr, runFlash, true},
    {"station",
     "Watch for devices and update each one as it arrives, several at once, until "
     "interrupted",
     addStation, nullptr, runStation, false},
    {"image", "Write the 262,144-byte image an update would program, without a device", addImage,
     nullptr,
     [](CliArgs& args, const CLI::App&, CliEnvironment& env) {
         return runImageCommand(args.image, env);
     },
     true},
    {"check-settings",
     "Extract a settings package as the updater does and show every value it would read",
     addCheckSettings, nullptr,
     [](CliArgs& args, const CLI::App&, CliEnvironment& env) {
         return runCheckSettingsCommand(args.checkSettings, env);
     },
     false},
    {"pack", "Build a self-contained updater: the kzisp program with a firmware package", addPack,
     nullptr,
     [](CliArgs& args, const CLI::App&, CliEnvironment& env) {
         return runPackCommand(args.pack, env);
     },
     true},
    {"inspect", "List the package an updater program carries", addInspect, nullptr,
     [](CliArgs& args, const CLI::App&, CliEnvironment& env) {
         return runInspectCommand(args.inspect, env);
     },
     true},
};

// "chips, devices, ..., pack" followed by `last` and the final name.
std::string usageCommands(std::string_view last) {
    std::vector<std::string_view> names;
    for (const CliCommand& command : kCommands)
        if (command.inUsageLines) names.push_back(command.name);
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Before the last name the separator is `last`: with " or " this gives "chips, devices,
        // flash, image, pack or inspect", leaving out station and check-settings.
        if (i > 0) text += i + 1 == names.size() ? last : ", ";
        text += names[i];
    }
    return text;
}

}  // namespace

int runCli(int argc, const char* const* argv, CliEnvironment& env) {
    CLI::App app{kDescription, "kzisp-cli"};
    // At most one command; none is allowed by CLI11 so that runCli can print its own message
    // listing them.
    app.require_subcommand(0, 1);
    // Unknown arguments are kept rather than rejected, so runCli can report the first of them in
    // its own words.
    app.allow_extras();
    app.set_version_flag("--version", std::string("kzisp-cli ") + KZISP_VERSION);
    CliArgs args;
    // option_text replaces the type shown in --help with the CHIP[:OPTIONS] form.
    app.add_option("--simulate", args.simulate, simulateHelp())->option_text("CHIP[:OPTIONS]");
    app.add_flag("-v,--verbose", args.verbose,
                 "Print every feature report to standard error: '> ' and the bytes sent, "
                 "'< ' and the bytes read");
    app.footer(kExitCodesHelp);
    // fallthrough lets options of the main app, such as --simulate, also be given after the
    // command name.
    app.fallthrough();
    std::vector<CLI::App*> commands;
    // Subcommands are added in table order, so commands[i] matches kCommands[i] in the dispatch
    // below.
    for (const CliCommand& command : kCommands) {
        commands.push_back(app.add_subcommand(command.name, command.summary));
        // Commands without options or notes have null entries and skip these steps.
        if (command.addOptions != nullptr) command.addOptions(*commands.back(), args);
        if (command.notes != nullptr) commands.back()->footer(command.notes);
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version arrive here as well; CLI11's exit prints them and returns zero,
        // which maps to kExitOk.
        return app.exit(e, env.out, env.err) == 0 ? kExitOk : kExitUsage;
    }
    // Leftovers kept by allow_extras: the first is named with the full command list, every
    // separator a comma.
    if (!app.remaining().empty()) {
        env.err << "Unexpected argument '" << app.remaining().front()
                << "'. Commands: " << usageCommands(", ") << ". See kzisp-cli --help.\n";
        return kExitUsage;
    }
    for (std::size_t i = 0; i < commands.size(); ++i) {
        // require_subcommand(0, 1) allows at most one match, so the first hit is the only one.
        if (app.got_subcommand(commands[i])) return kCommands[i].run(args, *commands[i], env);
    }
    // Reached only when no command was named; the list joins its last name with "or".
    env.err << "A command is required: " << usageCommands(" or ") << ". See kzisp-cli --help.\n";
    return kExitUsage;
}

int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    // noInput lives in this frame, so env must not outlive this call.
    std::istringstream noInput;
    CliEnvironment env{out, err, noInput};
    return runCli(argc, argv, env);
}

}  // namespace kzisp::cli
