// The worker side of an update: dispatch to the chip's device check, and the thread
// that runs it at raised priority.
#pragma once

#include <thread>

#include "engine/engine_state.h"
#include "engine/update_job.h"

namespace kzisp {

// The owner's part of the engine: the state kept between runs.
class UpdateEngine {
  public:
    // Runs the job on the calling thread: the device check the record names (an unknown one
    // fails without device traffic), then the completion notice.
    // Returns the result it reported.
    bool runUpdateJob(const UpdateJob& job);

    EngineState& state() { return state_; }

  private:
    EngineState state_;
};

// Thread body: runUpdateJob on `engine`; returns 0.
int updateThreadProc(UpdateEngine& engine, const UpdateJob& job);

// Starts the worker on `job` (which must outlive the thread) at raised priority: the
// thread lowers its nice value where permitted and carries on where not.
std::thread startUpdateThread(UpdateEngine& engine, const UpdateJob& job);

}  // namespace kzisp
