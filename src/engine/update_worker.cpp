#include "engine/update_worker.h"

#include "catalogue/chip_catalogue.h"
#include "engine/device_check.h"
#include "engine/job_host.h"
#include "engine/job_run.h"
#include "hid/hid_device.h"
#include "timing/steady_sleep.h"

namespace kzisp {

namespace {

bool jobIsComplete(const UpdateJob& job) {
    return job.catalogue != nullptr && job.isp != nullptr && job.clock != nullptr &&
           job.chipIndex >= 0 &&
           static_cast<std::size_t>(job.chipIndex) < job.catalogue->recordCount();
}

}  // namespace

bool UpdateEngine::runUpdateJob(const UpdateJob& job) {
    if (job.owner == nullptr) return false;
    bool ok = false;
    if (jobIsComplete(job)) {
        JobRun run(job, state_);
        const DeviceCheck check = run.record().deviceCheck;
        if (!isKnownDeviceCheck(check)) {
            run.fail("device check", "the chip record names no device check");
        } else if (run.record().image == nullptr) {
            run.fail("device check", "no firmware image was given for the chip");
        } else {
            ok = runDeviceCheck(check, run);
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
