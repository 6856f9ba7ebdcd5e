/*
 * Runs the flash command. prepareFlash does everything that needs no device: it checks the
 * arguments, loads the firmware file or package, finds the rolling-code file, checks the outputs
 * and creates the device session. runFlashCommand then wraps the session's backend in a
 * StoppableBackend that an InterruptWatch can abandon. It either passes several devices to
 * runFlashMany or flashes one, through a backend bound to a port when --device is given.
 * flashOneDevice finds the device, takes a serial, runs the update on its own thread and logs the
 * outcome. The report is then printed, and unless no device was found or the firmware was refused,
 * the simulation's dump is written.
 */
#include "cli/flash_command.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "bytes/hex_text.h"
#include "catalogue/chip_catalogue.h"
#include "cli/chip_name.h"
#include "cli/device_session.h"
#include "cli/devices_command.h"
#include "cli/exit_codes.h"
#include "cli/flash_many.h"
#include "cli/flash_package.h"
#include "cli/flash_report.h"
#include "cli/flash_setup.h"
#include "cli/interrupt_watch.h"
#include "cli/output_check.h"
#include "cli/production_log.h"
#include "cli/stop_requests.h"
#include "cli/terminal_host.h"
#include "cli/whole_lines.h"
#include "engine/password_bcd.h"
#include "engine/target_search.h"
#include "engine/update_worker.h"
#include "files/path_text.h"
#include "hid/hid_device.h"
#include "hid/hid_device_table.h"
#include "hid/port_bound_backend.h"
#include "hid/stoppable_backend.h"
#include "isp/isp_client.h"
#include "preparation/firmware_format.h"
#include "preparation/job_image.h"
#include "preparation/rolling_code_beside.h"
#include "preparation/special_device_search.h"
#include "settings/rolling_code.h"
#include "timing/clock.h"

namespace kzisp::cli {

namespace {

// Everything checked before any device is touched; false after saying what is wrong.
bool checkArguments(const FlashOptions& o, std::ostream& err, uint32_t& record, TargetIds& ids,
                    std::array<uint8_t, 4>& bcd) {
    // resolveChipName sets record; every later step indexes the catalogue with it.
    if (!resolveChipName(o.chip, record, err)) return false;
    // The password's decimal digits are packed into the four BCD bytes the ISP client gets.
    const PasswordError pe = packPasswordBcd(o.password, bcd);
    if (pe != PasswordError::None) {
        err << passwordErrorMessage(pe) << ' ' << kWrongPasswordFormatMessage
            << " (--password takes the 8 decimal digits of the ISP password)\n";
        return false;
    }
    // hexUsbId gives an empty optional for text it cannot read, so both values are checked before
    // ids is set.
    const auto vid = hexUsbId(o.vid);
    const auto pid = hexUsbId(o.pid);
    if (!vid || !pid) {
        err << "--vid and --pid take 1 to 4 hexadecimal digits, e.g. --vid 5E1B --pid 4537.\n";
        return false;
    }
    ids = {*vid, *pid};
    // An empty --boot-cmd is allowed. Otherwise the text must parse as exactly eight bytes.
    const bool bootCmdOk = o.bootCmd.empty() || hexBytes<8>(o.bootCmd);
    if (!bootCmdOk) {
        err << "--boot-cmd takes exactly 16 hexadecimal digits (8 bytes), e.g. AA55A55AFF0033CC.\n";
        return false;
    }
    return true;
}

// Prints each feature report as "> AA 55 ..." (sent) or "< ..." (read), one whole line
// each, between the lines of the other devices' workers.
TracingHidBackend::Observer traceTo(std::ostream& err) {
    // err is captured by reference, so the stream must outlive every backend that calls this
    // observer.
    return [&err](FeatureDirection direction, std::span<const uint8_t> payload) {
        writeWhole(err,
                   (direction == FeatureDirection::Sent ? "> " : "< ") + hexBytes(payload) + '\n');
    };
}

// A search's table, with the IDs it matched: the application firmware's or the boot loader's.
struct Device {
    HidDeviceTable table;
    TargetIds found;
};

// The IDs the search looked for: the application firmware's, then the boot loader's.
std::vector<HidIds> searchedIds(const ChipRecord& record, const FlashOptions& o,
                                TargetIds userIds) {
    std::vector<HidIds> ids;
    // The boot loader's IDs are added only when bootLoaderSearch is set, so the explanation covers
    // the same IDs the search tried.
    addSearchedIds(ids, {userIds.vid, userIds.pid}, o.bootLoaderSearch ? &record : nullptr);
    return ids;
}

void sayNoDevice(HidBackend& backend, const ChipRecord& record, const FlashOptions& o,
                 TargetIds userIds, std::ostream& err) {
    err << "No device found: no " << hexIds(userIds) << " application firmware";
    if (o.bootLoaderSearch) err << " and no " << hexIds({record.vid, record.pid}) << " boot loader";
    err << " with " << record.reportSize << "-byte feature reports is attached.\n";
    explainMissingDevice(backend, searchedIds(record, o, userIds), err);
}

// The search over a package's special devices; the entry found may change the chip.
int findSpecialDevice(PackageFlash& package, FlashOptions& o, FirmwareImage& image,
                      uint32_t& recordIndex, Device& device, std::ostream& err) {
    // The package's search may change recordIndex and the chip in o, which is why findDevice
    // copies o.chip into the report afterwards.
    const int code =
        package.findSpecialDevice(device.table, o, image, recordIndex, device.found, err);
    if (code == kExitNoDevice && !o.json)
        err << "No device found: none of the package's special devices is attached.\n";
    return code;
}

int findDevice(HidBackend& backend, uint32_t& recordIndex, FlashOptions& o, TargetIds userIds,
               PackageFlash& package, FirmwareImage& image, Device& device, FlashReport& report,
               std::ostream& err) {
    const ChipRecord& record = kChipRecords.at(recordIndex);
    device.table.setBackend(&backend);
    device.table.setReportSize(static_cast<uint32_t>(record.reportSize));
    if (package.hasSpecialDevices()) {
        const int code = findSpecialDevice(package, o, image, recordIndex, device, err);
        if (code != kExitOk) return code;
        // The chip name is taken after the search, because a special device may have replaced it.
        report.chip = o.chip;
    } else if (!findTargetDevice(device.table, userIds, o.bootLoaderSearch ? &record : nullptr,
                                 device.found)) {
        // A program reading the JSON gets the permission problem as the reason.
        if (o.json) report.reason = lockedDeviceHint(backend, searchedIds(record, o, userIds));
        if (!o.json) sayNoDevice(backend, record, o, userIds, err);
        return kExitNoDevice;
    }
    // The report names the first table entry, the one the notice below says is programmed.
    report.device = device.table.entry(0).device.path;
    report.id = device.table.entry(0).device.deviceId();
    report.ids = device.found;
    report.interfaces = device.table.deviceCount();
    // Several matching interfaces only produce a notice; the run goes on with the first.
    if (report.interfaces > 1 && !o.json) {
        err << report.interfaces << " interfaces match; programming the first, " << report.device
            << '\n';
    }
    return kExitOk;
}

// Writes the simulated chips' memory as their specs asked; a script that asked for it must
// not take a missing dump for success. A simulated fault that missed its aim is named: the
// test that set it up did not try what it meant to.
int dumpAfter(DeviceSession& session, int code, CliEnvironment& env) {
    for (const std::string& fault : session.faultNotes())
        env.err << "--simulate: " << fault << '\n';
    std::string error;
    const bool dumped = session.writeDump(error);
    if (!dumped) env.err << "--simulate dump: " << error << '\n';
    // Only a success is turned into kExitFailure by a missing dump. A failure code, such as 4, is
    // kept as it is.
    return code == kExitOk && !dumped ? kExitFailure : code;
}

// The device's serial into its image, taken (and so spent) as its update starts. False
// when there is none to take: the update must not run with a stale or repeated one.
bool takeSerial(const FlashPlan& plan, FirmwareImage& image, FlashReport& report) {
    // Without a rolling-code file the image is left as loaded and the update may run.
    if (plan.rollingCodeFile.empty()) return true;
    std::string error;
    const std::optional<std::string> serial =
        takeRollingCode(plan.rollingCodeFile, plan.recordIndex, image, error);
    if (serial) {
        report.serial = *serial;
        return true;
    }
    // The failure is reported under the "rolling code" stage with the reader's error, and no
    // update runs.
    report.outcome = FlashOutcome::Failed;
    report.failure = FailureDetail{"rolling code", std::nullopt, std::nullopt, std::nullopt, error};
    return false;
}

// The rolling-code file, found as the window finds it (beside the firmware file) or named
// by --rolling-code, checked as the window checks it at load, before any device. kExitOk
// (with or without a file) or the exit code after saying why.
int findRollingCode(FlashPlan& plan, const FirmwareImage& image, CliEnvironment& env) {
    const FlashOptions& o = plan.options;
    if (!o.package.empty()) return kExitOk;  // an updater's package never carries serials
    std::filesystem::path path;
    RollingCodeFileCheck check;
    std::error_code ec;
    // Without --rolling-code the file is looked for beside the firmware file, and its absence
    // means programming without serials. A named file that is missing is a usage error instead.
    if (o.rollingCode.empty()) {
        const RollingCodeBeside beside =
            findRollingCodeBeside(pathFromUtf8(o.file), plan.recordIndex, image);
        // The window would program without serials after its box; a line of chips meant to
        // get serials must not.
        if (!beside.ambiguity.empty()) {
            env.err << beside.ambiguity << "\n  Nothing was programmed.\n";
            return kExitFirmware;
        }
        // The error_code overload makes a path that cannot be checked count as absent instead of
        // throwing.
        if (!std::filesystem::is_regular_file(beside.file, ec)) return kExitOk;
        path = beside.file;
        check = beside.check;
    } else {
        path = pathFromUtf8(o.rollingCode);
        if (!std::filesystem::is_regular_file(path, ec)) {
            env.err << "--rolling-code: " << utf8Of(path) << " is no readable file.\n";
            return kExitUsage;
        }
        check = checkRollingCodeFile(path, plan.recordIndex, image);
    }
    // check.found separates a file that was read but refused, shown with its refusal, from one
    // that could not be read.
    if (!check.usable()) {
        env.err << kRollingCodeMessage << '\n'
                << (check.found ? check.refusal : utf8Of(path) + ": the file cannot be read")
                << "\n  Nothing was programmed: fix the file, or move it away "
                << "to program without serial numbers.\n";
        return kExitFirmware;
    }
    // Kept as UTF-8 text; takeSerial opens it again for each device as its update starts.
    plan.rollingCodeFile = utf8Of(path);
    if (!o.json) env.err << "Serial numbers from " << utf8Of(path) << '\n';
    return kExitOk;
}

void runJob(const FlashOptions& o, uint32_t recordIndex, FirmwareImage& image, Device& device,
            const std::array<uint8_t, 4>& bcd, TerminalHost& host, Clock& clock,
            FlashReport& report) {
    // table.target binds target to the table's chosen interface. The ISP client and the job both
    // talk to the device through it.
    HidDevice target;
    device.table.target(target);
    IspClient isp(target, clock);
    const UpdateJob job = prepareUpdateJob(recordIndex, image,
                                           {isp, host, target, clock, device.found.vid,
                                            device.found.pid, bcd.data(), o.security, o.bootCmd});

    UpdateEngine engine;
    // Timing starts after the job is prepared, so seconds covers only the update thread, from
    // start to join.
    const auto start = std::chrono::steady_clock::now();
    // The update runs on its own thread, but this call waits for it at once.
    std::thread worker = startUpdateThread(engine, job);
    worker.join();
    report.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A host that holds no result counts as a failed update.
    report.outcome = host.result().value_or(false) ? FlashOutcome::Success : FlashOutcome::Failed;
    report.failure = host.failure();
    report.statusCodes = host.statusCodes();
}

// The firmware file into the image, as Load File would; kExitOk or the report's code.
int loadFile(const FlashOptions& o, uint32_t recordIndex, FirmwareImage& image, FlashReport& report,
             CliEnvironment& env) {
    const ImageLoadResult loaded =
        loadFirmwareFile(pathFromUtf8(o.file), o.chip, recordIndex, image);
    // Warnings reach the report even when the load fails.
    report.warnings = loaded.warnings;
    if (!loaded.loaded()) {
        report.outcome = FlashOutcome::FirmwareRefused;
        report.reason = loaded.reason;
        // On refusal the report is printed here and its exit code returned, so callers pass that
        // code on unchanged.
        return printFlashReport(report, o.json, env);
    }
    if (!o.json) {
        for (const std::string& w : loaded.warnings)
            env.err << "warning: " << o.file << ": " << w << '\n';
    }
    return kExitOk;
}

}  // namespace

// Without a log nothing is written. A failed append keeps the line and the error in the report, so
// the line can still be shown.
void logOutcome(const FlashPlan& plan, FlashReport& report) {
    std::string line;
    std::string error;
    if (plan.log != nullptr && !plan.log->append(report, line, error)) {
        report.logError = error;
        report.unloggedLine = line;
    }
}

// plan is taken by value, so changes that findDevice makes to options and recordIndex for a
// special device stay out of the caller's plan.
void flashOneDevice(HidBackend& backend, FlashPlan plan, PackageFlash& package,
                    FirmwareImage& image, TerminalHost& host, Clock& clock, FlashReport& report,
                    std::ostream& err) {
    FlashOptions& o = plan.options;
    Device device{HidDeviceTable(nullptr), {}};
    const int found =
        findDevice(backend, plan.recordIndex, o, plan.userIds, package, image, device, report, err);
    // Checked at several points, since an abandon may arrive at any time during the search or the
    // update.
    const auto abandoned = [&plan] { return plan.abandon != nullptr && plan.abandon->stopped(); };
    if (found != kExitOk) {
        // Any failing code other than kExitNoDevice comes from the special device's firmware and
        // is reported as refused.
        report.outcome =
            found == kExitNoDevice ? FlashOutcome::NoDevice : FlashOutcome::FirmwareRefused;
        if (found != kExitNoDevice) report.reason = "the special device's firmware is unusable";
        // An abandon overrides the search's own outcome.
        if (abandoned()) report.outcome = FlashOutcome::Abandoned;
        logOutcome(plan, report);
        return;
    }
    // Once abandoned, no serial is taken, so none is spent on an update that will not run.
    if (!abandoned() && takeSerial(plan, image, report)) {
        runJob(o, plan.recordIndex, image, device, plan.bcd, host, clock, report);
    }
    // An update that succeeded stays Success even when the abandon came afterwards.
    if (abandoned() && report.outcome != FlashOutcome::Success)
        report.outcome = FlashOutcome::Abandoned;
    logOutcome(plan, report);
}

int prepareFlash(const FlashOptions& given, const char* command, FlashSetup& setup,
                 CliEnvironment& env) {
    FlashPlan& plan = setup.plan;
    // The plan starts over from the given options, with record 0 until checkArguments sets it.
    plan = FlashPlan{given, 0, {}, {}, {}, nullptr, nullptr};
    FlashOptions& o = plan.options;
    FirmwareImage& image = *setup.image;
    if (!o.package.empty()) {
        // With a package, the package loader fills the image; without one, both --chip and --file
        // are required.
        if (const int code = setup.package.load(o, image, env.err); code != kExitOk) return code;
    } else if (o.chip.empty() || o.file.empty()) {
        env.err << command << " needs --chip and --file, or --package UPDATER.\n";
        return kExitUsage;
    }
    if (!checkArguments(o, env.err, plan.recordIndex, plan.userIds, plan.bcd)) return kExitUsage;

    FlashReport& report = setup.report;
    report.chip = o.chip;
    report.file = o.file;
    // The firmware file is loaded only without a package, whose image is already in place.
    if (o.package.empty()) {
        if (const int code = loadFile(o, plan.recordIndex, image, report, env); code != kExitOk)
            return code;
    }

    // The rolling code, the outputs and the session are all settled before any device is searched.
    if (const int code = findRollingCode(plan, image, env); code != kExitOk) return code;
    if (const int code = checkOutputs(plan, setup.log, env.err); code != kExitOk) return code;

    std::string error;
    // With --verbose, each feature report is traced to err.
    if (!DeviceSession::create(o.simulate, setup.session, error,
                               o.verbose ? traceTo(env.err) : nullptr)) {
        env.err << error << '\n';
        return kExitUsage;
    }
    for (const std::string& warning : setup.session.warnings())
        env.err << "--simulate: warning: " << warning << '\n';
    return kExitOk;
}

int runFlashCommand(const FlashOptions& given, CliEnvironment& env) {
    FlashSetup setup;
    if (const int code = prepareFlash(given, "flash", setup, env); code != kExitOk) return code;
    // From here on an interrupt no longer ends the process: the updates it reaches finish
    // (or, at the second, are abandoned) and are printed and logged.
    std::optional<SignalStopRequests> signals;
    // A caller may supply its own stop requests; otherwise a signal-based one is made here and
    // lives until the function returns.
    StopRequests& stop = env.stop != nullptr ? *env.stop : signals.emplace();
    StoppableBackend devices(setup.session.backend());
    // abandoned() in flashOneDevice asks this backend whether it was stopped.
    setup.plan.abandon = &devices;
    InterruptWatch watch(stop, devices);
    const FlashPlan& plan = setup.plan;
    const FlashOptions& o = plan.options;
    DeviceSession& session = setup.session;
    FlashReport& report = setup.report;
    if (o.all || o.count > 0) {
        const int code =
            runFlashMany(plan, setup.package, *setup.image, session, devices, watch, env);
        return dumpAfter(session, code, env);
    }
    HidBackend* backend = &devices;
    std::optional<PortBoundBackend> bound;
    if (!o.device.empty()) {
        // findPortOf turns the identifier into a port. An empty result means no such device, which
        // is reported and logged before any update.
        const std::string port = findPortOf(devices, o.device);
        if (port.empty()) {
            if (!o.json)
                env.err << "No device " << o.device
                        << " is attached; `kzisp-cli devices` lists the identifiers.\n";
            report.outcome = FlashOutcome::NoDevice;
            logOutcome(plan, report);
            return printFlashReport(report, o.json, env);
        }
        // The bound backend shows the search only the interfaces on that port.
        backend = &bound.emplace(devices, port);
    }
    // Progress is drawn only when err is a terminal and neither --verbose nor --json is given.
    TerminalHost host(
        env.err, env.in,
        {env.errIsTerminal && !o.verbose && !o.json, env.inIsTerminal, o.answerYes, o.json});
    // The first interrupt lets the update finish; the second abandons it. The callback is cleared
    // after the flash, while host still exists.
    watch.tell([&host](int interrupt) {
        host.note(interrupt == 1
                      ? "Interrupted: letting the update finish (Ctrl-C again abandons it).\n"
                      : "Interrupted again: abandoning the update.\n");
    });
    // A simulated device may ask for virtual time, so tests run whole updates at once.
    SteadyClock steadyClock;
    VirtualClock virtualClock;
    // A session asking for virtual time gets the virtual clock, so waits pass without real delay.
    Clock& clock = session.virtualTime() ? static_cast<Clock&>(virtualClock) : steadyClock;
    flashOneDevice(*backend, plan, setup.package, *setup.image, host, clock, report, env.err);
    watch.tell({});
    // These outcomes are printed without writing the simulation dump.
    if (report.outcome == FlashOutcome::FirmwareRefused || report.outcome == FlashOutcome::NoDevice)
        return printFlashReport(report, o.json, env);
    return dumpAfter(session, printFlashReport(report, o.json, env), env);
}

}  // namespace kzisp::cli
