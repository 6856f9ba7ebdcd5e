/*
 * Turns a FlashReport into what the user sees and into the exit code. printFlashReport picks
 * either one JSON object on standard output or text, which goes to standard output for a success
 * and to standard error otherwise. After either one it prints any line the log did not take, then
 * maps the outcome to the exit code. failureHint adds a suggestion for a failed step by scanning
 * kHints.
 */
#include "cli/flash_report.h"

#include <cstdio>
#include <string_view>

#include "cli/exit_codes.h"
#include "cli/json_text.h"
#include "isp/isp_result.h"

namespace kzisp::cli {

namespace {

struct Hint {
    std::string_view stepPart;        // part of the failing step's name
    std::optional<IspResult> result;  // and its result, when that matters
    std::string_view text;
};

constexpr std::string_view kStoppedAnswering =
    "The device stopped answering during the update: was it unplugged?";

// failureHint scans these entries in order and takes the first match. An empty step part matches
// every step, since find("") is 0. So a step containing "SendData" that ended in SendFailed
// matches the SendFailed entry before the "SendData" one.
constexpr Hint kHints[] = {
    {"CompareISPPassword", IspResult::NotAcknowledged,
     "The device refused the ISP password: check --password."},
    {"X'tal", std::nullopt,
     "The image's oscillator setting differs from the chip's; nothing was erased. "
     "Pass --yes to program it anyway."},
    {"blank", std::nullopt, "The chip did not report a blank flash after the erase."},
    {"verify", std::nullopt,
     "The chip's checksum does not match the image: the flash does not hold it."},
    {"boot request", std::nullopt,
     "The device did not take the request to enter its boot loader: is it still attached?"},
    // A report that cannot be moved at all, mid-run, is most often a device pulled out.
    {"", IspResult::SendFailed, kStoppedAnswering},
    {"", IspResult::ReadFailed, kStoppedAnswering},
    {"SendData", std::nullopt, kStoppedAnswering},
    {"packet acknowledgement", std::nullopt,
     "The device did not acknowledge a data packet: was it unplugged?"},
};

int exitCodeOf(const FlashReport& report) {
    switch (report.outcome) {
        case FlashOutcome::Success:
            // A success whose line missed the log exits kExitNotLogged rather than kExitOk.
            return report.logError.empty() ? kExitOk : kExitNotLogged;
        case FlashOutcome::Failed:
            return kExitUpdateFailed;
        case FlashOutcome::Abandoned:
            return kExitAbandoned;
        case FlashOutcome::NoDevice:
            return kExitNoDevice;
        case FlashOutcome::FirmwareRefused:
            return kExitFirmware;
    }
    // Reached only for a value outside the enum's listed members.
    return kExitFailure;
}

std::string jsonFailure(const std::optional<FailureDetail>& f) {
    // A failure with no detail becomes JSON null. The result, expected and actual fields appear
    // only when they are set, and the reason always appears.
    if (!f) return "null";
    std::string s = "{\"step\":" + jsonString(f->step);
    if (f->result) s += ",\"result\":" + jsonString(ispResultName(*f->result));
    if (f->expected) s += ",\"expected\":" + std::to_string(*f->expected);
    if (f->actual) s += ",\"actual\":" + std::to_string(*f->actual);
    return s + ",\"reason\":" + jsonString(f->reason) + '}';
}

// The device programmed: its node, identifier (when several run at once), IDs and how
// many interfaces matched; only the identifier when it was not found; else null.
std::string jsonDevice(const FlashReport& r) {
    // There are three shapes: null when neither id nor device is set, {"id":…} when only the id is
    // known, and the full object when a device was found.
    const std::string id = r.id.empty() ? "" : "\"id\":" + jsonString(r.id);
    if (r.device.empty()) return id.empty() ? "null" : '{' + id + '}';
    return "{\"path\":" + jsonString(r.device) + (id.empty() ? "" : ',' + id) +
           ",\"ids\":" + jsonString(hexIds(r.ids)) +
           ",\"interfaces\":" + std::to_string(r.interfaces) + '}';
}

void printJson(const FlashReport& r, std::ostream& out) {
    // The log error is added to a copy of the warnings, so the report's own list stays unchanged.
    std::vector<std::string> warnings = r.warnings;
    if (!r.logError.empty())
        warnings.push_back("--log: " + r.logError + " (the line is on standard error)");
    char seconds[32];
    // The duration is printed with three decimals in JSON, and with one decimal in text.
    std::snprintf(seconds, sizeof seconds, "%.3f", r.seconds);
    out << "{\"outcome\":" << jsonString(outcomeName(r.outcome))
        << ",\"chip\":" << jsonString(r.chip) << ",\"file\":" << jsonString(r.file)
        << ",\"device\":" << jsonDevice(r)
        << ",\"serial\":" << (r.serial.empty() ? "null" : jsonString(r.serial))
        << ",\"duration_s\":" << seconds << ",\"failure\":" << jsonFailure(r.failure)
        << ",\"reason\":" << (r.reason.empty() ? "null" : jsonString(r.reason))
        << ",\"status_codes\":" << jsonArray(r.statusCodes, [](int c) { return std::to_string(c); })
        << ",\"warnings\":"
        << jsonArray(warnings, [](const std::string& w) { return jsonString(w); }) << "}\n";
}

void printText(const FlashReport& r, CliEnvironment& env) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", r.seconds);
    switch (r.outcome) {
        case FlashOutcome::Success:
            env.out << "Updated " << r.chip << " at " << r.device << " (" << hexIds(r.ids)
                    << ") in " << seconds << " s.\n";
            break;
        case FlashOutcome::Failed:
            env.err << "Update of " << r.chip;
            // A single-device run leaves out the id; an abandoned update below always names it.
            if (r.severalAtOnce) env.err << " at " << r.id;
            env.err << " failed";
            if (r.failure) env.err << ": " << r.failure->reason;
            env.err << ".\n";
            // failureHint is called twice, once for the test and once for the text.
            if (r.failure && !failureHint(*r.failure).empty())
                env.err << failureHint(*r.failure) << '\n';
            break;
        case FlashOutcome::Abandoned:
            env.err << "Update of " << r.chip << " at " << r.id
                    << " abandoned: the chip waits in its boot loader, partly programmed, "
                       "until it is updated again (unless its update had not yet sent the "
                       "boot request: then it is untouched).\n";
            break;
        case FlashOutcome::FirmwareRefused:
            env.err << "Cannot use " << r.file << ": " << r.reason << ".\n";
            break;
        case FlashOutcome::NoDevice:
            // NoDevice prints nothing here, though a line the log did not take is still printed by
            // the caller.
            break;  // said while searching
    }
}

}  // namespace

const char* outcomeName(FlashOutcome outcome) {
    switch (outcome) {
        case FlashOutcome::Success:
            return "success";
        case FlashOutcome::Failed:
            return "failed";
        case FlashOutcome::Abandoned:
            return "abandoned";
        case FlashOutcome::NoDevice:
            return "no_device";
        case FlashOutcome::FirmwareRefused:
            return "firmware_refused";
    }
    // This fallback is reached only for a value outside the enum's listed members.
    return "failed";
}

std::string hexIds(TargetIds ids) {
    char text[16];
    // Each ID is printed as at least four upper-case hex digits, so vid 0x1 with pid 0xAB prints
    // "0001:00AB".
    std::snprintf(text, sizeof text, "%04X:%04X", ids.vid, ids.pid);
    return text;
}

std::string failureHint(const FailureDetail& failure) {
    for (const Hint& hint : kHints) {
        if (failure.step.find(hint.stepPart) == std::string::npos) continue;
        // An entry with a result matches only that exact result; for example, CompareISPPassword
        // that failed with anything other than NotAcknowledged gets no password hint.
        if (hint.result && failure.result != hint.result) continue;
        return std::string(hint.text);
    }
    return {};
}

int printFlashReport(const FlashReport& report, bool json, CliEnvironment& env) {
    if (json) {
        printJson(report, env.out);
    } else {
        printText(report, env);
    }
    // This runs for JSON too, so the unlogged line reaches standard error whichever format is
    // chosen.
    printUnlogged(report, env.err);
    return exitCodeOf(report);
}

void printUnlogged(const FlashReport& report, std::ostream& err) {
    // The line is the record of which serial went where: kept where it can be copied back.
    if (report.logError.empty()) return;
    // The line is printed as it stands, with no newline added.
    err << "warning: --log: " << report.logError << "; the line that is not in the log:\n"
        << report.unloggedLine;
}

}  // namespace kzisp::cli
