// Everything an update job tells the outside world goes through its host: the window
// marshals the calls onto its UI thread, the command line draws them on a terminal, tests
// record them. The engine itself never prints and never touches a widget.
//
// All methods are called on the worker thread, in the order the sequence produces them;
// jobFinished is always the last call of a run.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "isp/isp_result.h"

namespace kzisp {

enum class MessageBoxButtons { Ok, YesNo };
enum class MessageBoxAnswer { Ok, Yes, No };

// The stage label of a run, as the window shows it and keeps it once the run has ended.
enum class UpdateStage : uint8_t { ChipErasing, Programming, IspProgram, DataVerifying };

// "Chip Erasing", "Programming", "ISP Program", "Data Verifying".
inline std::string_view stageText(UpdateStage stage) {
    constexpr std::array<std::string_view, 4> kTexts{"Chip Erasing", "Programming", "ISP Program",
                                                     "Data Verifying"};
    return kTexts[static_cast<std::size_t>(stage)];
}

// What the 64-byte family's runs tell other programs on the desktop: one status code per
// run, broadcast with code = code and detail = 0. Listeners outside this program depend
// on the numbers, so they never change.
enum class Family64Status : uint32_t {
    Success = 0,
    BootRequestNotSent = 4,
    VersionReadFailed = 5,
    WrongChip = 6,
    RefusedSecurityState = 7,
    OtherSecurityLevel = 8,
    UnsupportedRevision = 9,
    PasswordNotSent = 10,
    EraseNotSent = 11,
    WrongBlankChecksum = 12,
    ProgramFailed = 13,
    WrongVerifyChecksum = 14,
    SecurityWriteFailed = 15,
};

// The steps an update passes, in order; a sequence passes only those it has. They name
// what the device is doing for front ends that log a run, finer than the stage label.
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
    // The stage label (its text: stageText).
    virtual void setStage(UpdateStage stage) = 0;
    // The run has entered `stage`; it is called once as each stage begins. Hosts that
    // only show the label and the bar leave it as it is.
    virtual void stageReached(RunStage /*stage*/) {}
    // A modal message box with no owner window; blocks the worker until answered.
    virtual MessageBoxAnswer messageBox(std::string_view text, std::string_view caption,
                                        MessageBoxButtons buttons) = 0;
    // The desktop-wide status broadcast of the 64-byte family (code = status, detail = 0).
    virtual void broadcastStatus(Family64Status status) = 0;
    // The step that ended the run; called at most once per run, before jobFinished.
    virtual void stepFailed(const FailureDetail& detail) = 0;
    // The completion notice: success or failure. Always the last call of a run.
    virtual void jobFinished(bool success) = 0;
};

}  // namespace kzisp
