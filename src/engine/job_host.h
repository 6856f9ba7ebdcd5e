// Everything an update job tells the outside world goes through its host: the window
// marshals the calls onto its UI thread, the command line draws them on a terminal, tests
// record them. The engine itself never prints and never touches a widget.
//
// All methods are called on the worker thread, in the order the sequence produces them;
// jobFinished is always the last call of a run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "isp/isp_result.h"

namespace kzisp {

enum class MessageBoxButtons { Ok, YesNo };
enum class MessageBoxAnswer { Ok, Yes, No };

// The stages an update passes, in order; a sequence passes only those it has. They name
// what the device is doing for front ends that log a run, beside the window's label.
enum class RunStage {
    BootRequest,
    DeviceCheck,
    Erase,
    Data,
    CodeOptionUpdate,
    Verify,
    ReturnToUserMode
};

// "boot request", "device check", "erase", "data", "code option", "verify",
// "return to user mode".
std::string_view runStageName(RunStage stage);

// Why a run failed, for front ends that show more than the failure text.
struct FailureDetail {
    std::string step;                  // e.g. "CompareISPPassword_02", "blank check"
    std::optional<IspResult> result;   // when a command failed
    std::optional<uint32_t> expected;  // checksum or value the step wanted
    std::optional<uint32_t> actual;    // what the device reported
    std::string reason;                // one readable sentence
};

class JobHost {
  public:
    virtual ~JobHost() = default;

    // Progress bar position 0..100.
    virtual void setProgress(int position) = 0;
    // Stage label text ("Chip Erasing", "Programming", ...); stage is its index 0..3.
    virtual void setStage(int stage, std::string_view text) = 0;
    // The run has entered `stage`; it is called once as each stage begins. Hosts that
    // only show the label and the bar leave it as it is.
    virtual void stageReached(RunStage /*stage*/) {}
    // A modal message box with no owner window; blocks the worker until answered.
    virtual MessageBoxAnswer messageBox(std::string_view text, std::string_view caption,
                                        MessageBoxButtons buttons) = 0;
    // The desktop-wide status broadcast of the 64-byte family (code = code, detail = 0).
    virtual void broadcastStatus(int code) = 0;
    // The step that ended the run; called at most once per run, before jobFinished.
    virtual void stepFailed(const FailureDetail& detail) = 0;
    // The completion notice: success or failure. Always the last call of a run.
    virtual void jobFinished(bool success) = 0;
};

}  // namespace kzisp
