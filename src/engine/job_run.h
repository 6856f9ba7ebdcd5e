// One run of an update job as the routines and sequences see it: the job, the chip
// record and layout it programs, the image, the command object, and the helpers every
// sequence uses (progress, stage, step checks, waits, message boxes, broadcasts).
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

namespace kzisp {

class ISP_Command;

// Texts of the stage label, by stage index.
inline constexpr std::string_view kStageTexts[] = {"Chip Erasing", "Programming", "ISP Program",
                                                   "Data Verifying"};

class JobRun {
  public:
    // `job` must carry a catalogue, a command object, a host and a clock.
    JobRun(const UpdateJob& job, EngineState& state);

    const UpdateJob& job() const { return job_; }
    EngineState& state() { return state_; }
    ISP_Command& isp() { return *job_.isp; }
    ChipRecord& record() { return record_; }
    const FlashLayout& layout() const { return *record_.layout; }
    // The whole image buffer the record's image pointer designates.
    std::span<uint8_t, kFirmwareImageSize> image();

    // Progress bar position 0..100.
    void SetProgress(int position);
    // Stage text. A value whose low three bits exceed 3 changes nothing.
    void SetStage(int stage);
    // True for RETURN_OK; otherwise reports `step` with its result code and returns false.
    bool CheckStep(int result, std::string_view step);
    // True when the sums agree; otherwise reports the pair and returns false.
    bool CheckSum(std::string_view step, uint32_t expected, uint32_t actual);
    // Reports a failure that is not a command result; returns false.
    bool Fail(std::string_view step, std::string_view reason);
    void DelayMs(int ms);
    MessageBoxAnswer MessageBox(std::string_view text, std::string_view caption,
                                MessageBoxButtons buttons);
    void Broadcast(int statusCode);

    // True once a failure was reported; the first report is the one the host hears.
    bool failed() const { return failed_; }

  private:
    void report(const FailureDetail& detail);

    const UpdateJob& job_;
    EngineState& state_;
    ChipRecord& record_;
    bool failed_ = false;
};

}  // namespace kzisp
