// One run of an update job as the device check and the sequences see it: the job, what the
// run programs (its RunTarget), the command object, and the helpers every sequence uses
// (progress, stage, step checks, waits, message boxes, broadcasts).
// Lives on the worker thread for the length of one run.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "catalogue/chip_catalogue.h"
#include "engine/engine_state.h"
#include "engine/job_host.h"
#include "engine/update_job.h"
#include "image/firmware_image.h"
#include "isp/isp_result.h"

namespace kzisp {

class IspClient;

// What one run programs: the chip's constant record and the image, and what the device
// check learns from the device: its version bytes 2 and 3, and the layout and sequences
// chooseSequence picks for them.
struct RunTarget {
    const ChipRecord& record;
    const FirmwareImage& image;
    uint8_t versionByte2 = 0;
    uint8_t revision = 0;
    const FlashLayout* layout;  // the record's base layout until the device check chooses
    SequenceChoice sequences{ProgrammingSequence::None, ProgrammingSequence::None};
};

class JobRun {
  public:
    // `job` must carry a record, an image, a command object, a host and a clock.
    JobRun(const UpdateJob& job, EngineState& state);

    const UpdateJob& job() const { return job_; }
    EngineState& state() { return state_; }
    IspClient& isp() { return *job_.isp; }
    RunTarget& target() { return target_; }
    const ChipRecord& record() const { return target_.record; }
    const FlashLayout& layout() const { return *target_.layout; }
    std::span<const uint8_t, kFirmwareImageSize> image() const { return target_.image.data; }

    // Progress bar position 0..100.
    void setProgress(int position);
    // The stage label.
    void setStage(UpdateStage stage);
    // Tells the host that the run has entered `stage`; nothing goes to the device.
    void enterStage(RunStage stage);
    // True for IspResult::Ok; otherwise reports `step` with its result code and returns false.
    bool checkStep(IspResult result, std::string_view step);
    // True when the sums agree; otherwise reports the pair and returns false.
    bool checkSum(std::string_view step, uint32_t expected, uint32_t actual);
    // Reports a failure that is not a command result; returns false.
    bool fail(std::string_view step, std::string_view reason);
    // Reports a raw report that did not go through, with the reason the device layer gave
    // (the system's error and the device); returns false.
    bool failTransfer(std::string_view step, std::string reason);
    void delayMs(int ms);
    MessageBoxAnswer messageBox(std::string_view text, std::string_view caption,
                                MessageBoxButtons buttons);
    void broadcast(Family64Status status);

  private:
    void report(const FailureDetail& detail);

    const UpdateJob& job_;
    EngineState& state_;
    RunTarget target_;
    bool failed_ = false;  // only the first failure reaches the host
};

}  // namespace kzisp
