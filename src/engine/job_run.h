// One run of an update job as the device check and the sequences see it: the job, the chip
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
#include "isp/isp_result.h"

namespace kzisp {

class IspClient;

class JobRun {
  public:
    // `job` must carry a catalogue, a command object, a host and a clock.
    JobRun(const UpdateJob& job, EngineState& state);

    const UpdateJob& job() const { return job_; }
    EngineState& state() { return state_; }
    IspClient& isp() { return *job_.isp; }
    ChipRecord& record() { return record_; }
    const FlashLayout& layout() const { return *record_.layout; }
    // The whole image buffer the record's image pointer designates.
    std::span<uint8_t, kFirmwareImageSize> image();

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
    ChipRecord& record_;
    bool failed_ = false;  // only the first failure reaches the host
};

}  // namespace kzisp
