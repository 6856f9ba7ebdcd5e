/*
 * Runs one update job on the calling thread. It checks that the job is complete, that the record
 * names a known device check and that an image is set, then hands a JobRun over the engine's
 * shared state to checkDeviceAndProgram. Every path that has an owner closes the device and sends
 * jobFinished with the result.
 */
#include "engine/update_worker.h"

#include "catalogue/chip_catalogue.h"
#include "engine/device_check.h"
#include "engine/job_host.h"
#include "engine/job_run.h"
#include "hid/hid_device.h"
#include "timing/steady_sleep.h"

namespace kzisp {

namespace {

// Complete means record, ISP client and clock are set and the base layout index lies inside the
// layout table.
bool jobIsComplete(const UpdateJob& job) {
    return job.record != nullptr && job.isp != nullptr && job.clock != nullptr &&
           job.record->baseLayoutIndex < kFlashLayoutCount;
}

}  // namespace

bool UpdateEngine::runUpdateJob(const UpdateJob& job) {
    // Without an owner nothing can be reported, so the run ends here and the device is left open.
    if (job.owner == nullptr) return false;
    bool ok = false;
    if (jobIsComplete(job)) {
        if (!isKnownDeviceCheck(job.record->deviceCheck)) {
            job.owner->stepFailed(
                {"device check", {}, {}, {}, "the chip record names no device check"});
        } else if (job.image == nullptr) {
            job.owner->stepFailed(
                {"device check", {}, {}, {}, "no firmware image was given for the chip"});
        } else {
            JobRun run(job, state_);
            ok = checkDeviceAndProgram(run);
        }
    } else {
        job.owner->stepFailed({"update job", {}, {}, {}, "the update job is incomplete"});
    }
    // The device was opened for this run only: a device back in user mode re-enumerates,
    // and the next run opens what the next search finds.
    if (job.device != nullptr) job.device->close();
    job.owner->jobFinished(ok);
    return ok;
}

int updateThreadProc(UpdateEngine& engine, const UpdateJob& job) {
    raiseCurrentThreadPriority();
    engine.runUpdateJob(job);
    return 0;
}

std::thread startUpdateThread(UpdateEngine& engine, const UpdateJob& job) {
    return std::thread([&engine, &job] { updateThreadProc(engine, job); });
}

}  // namespace kzisp
