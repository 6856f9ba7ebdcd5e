/*
 * JobRun passes the job's progress, stage, message box and broadcast calls to its owner host, and
 * its delays to the job's clock. The failure helpers build a FailureDetail, hand it to report and
 * return false, so a sequence can write `return run.fail(...)`. Only the first failure of a run
 * reaches stepFailed; failed_ silences every later one.
 */
#include "engine/job_run.h"

#include <cstdio>
#include <string>

#include "isp/isp_client.h"
#include "timing/clock.h"

namespace kzisp {

// job.record and job.image are dereferenced, so both must be set. The layout starts at the
// record's base entry, and at() throws std::out_of_range for an index beyond the table.
JobRun::JobRun(const UpdateJob& job, EngineState& state)
    : job_(job),
      state_(state),
      target_{*job.record, *job.image, 0, 0, &kFlashLayouts.at(job.record->baseLayoutIndex)} {}

void JobRun::setProgress(int position) {
    job_.owner->setProgress(position);
}

void JobRun::setStage(UpdateStage stage) {
    job_.owner->setStage(stage);
}

void JobRun::enterStage(RunStage stage) {
    job_.owner->stageReached(stage);
}

// A value outside the enumeration gives an empty view.
std::string_view runStageName(RunStage stage) {
    switch (stage) {
        case RunStage::BootRequest:
            return "boot request";
        case RunStage::DeviceCheck:
            return "device check";
        case RunStage::Erase:
            return "erase";
        case RunStage::Data:
            return "data";
        case RunStage::CodeOptionUpdate:
            return "code option";
        case RunStage::Verify:
            return "verify";
        case RunStage::ReturnToUserMode:
            return "return to user mode";
    }
    return {};
}

// The host's transfer message is added only for send and read failures, and only when the last
// transfer failed.
bool JobRun::checkStep(IspResult result, std::string_view step) {
    if (result == IspResult::Ok) return true;
    FailureDetail detail;
    detail.step = step;
    detail.result = result;
    detail.reason = std::string(step) + " returned " + ispResultName(result);
    // A report that did not go through says why: the system's error and the device.
    const HidStatus& transfer = isp().lastTransfer();
    const bool reportFailed = result == IspResult::SendFailed || result == IspResult::ReadFailed;
    if (reportFailed && !transfer.ok()) detail.reason += ": " + transfer.message();
    report(detail);
    return false;
}

// For example, expected 0x1234 against actual 0x00FF reads "blank check: the device reports
// 0x00FF, expected 0x1234".
bool JobRun::checkSum(std::string_view step, uint32_t expected, uint32_t actual) {
    if (expected == actual) return true;
    FailureDetail detail;
    detail.step = step;
    detail.expected = expected;
    detail.actual = actual;
    char text[96];
    std::snprintf(text, sizeof text, ": the device reports 0x%04X, expected 0x%04X", actual,
                  expected);
    detail.reason = std::string(step) + text;
    report(detail);
    return false;
}

bool JobRun::fail(std::string_view step, std::string_view reason) {
    FailureDetail detail;
    detail.step = step;
    detail.reason = reason;
    report(detail);
    return false;
}

// Unlike checkStep, it adds the transfer message whatever failed, provided the last transfer did
// not succeed.
bool JobRun::failTransfer(std::string_view step, std::string reason) {
    const HidStatus& transfer = isp().lastTransfer();
    if (!transfer.ok()) reason += ": " + transfer.message();
    return fail(step, reason);
}

// Waits through the job's clock, so another clock can set the timing without real delays.
void JobRun::delayMs(int ms) {
    job_.clock->delayMs(ms);
}

MessageBoxAnswer JobRun::messageBox(std::string_view text, std::string_view caption,
                                    MessageBoxButtons buttons) {
    return job_.owner->messageBox(text, caption, buttons);
}

void JobRun::broadcast(Family64Status status) {
    job_.owner->broadcastStatus(status);
}

void JobRun::report(const FailureDetail& detail) {
    if (failed_) return;
    failed_ = true;
    job_.owner->stepFailed(detail);
}

}  // namespace kzisp
