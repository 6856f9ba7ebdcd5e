#include "engine/update_worker.h"

#include <sys/resource.h>
#include <unistd.h>

#include "catalogue/chip_catalogue.h"
#include "engine/device_check.h"
#include "engine/job_host.h"
#include "engine/job_run.h"

namespace kzisp {

namespace {

// The pacing of erase waits and data packets holds better when the scheduler favours the
// worker; without the privilege to raise it the run simply goes on at normal priority.
constexpr int kWorkerNice = -10;

void RaiseWorkerPriority() {
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNice);
}

bool JobIsComplete(const UpdateJob& job) {
    return job.catalogue != nullptr && job.isp != nullptr && job.clock != nullptr &&
           job.chipIndex >= 0 &&
           static_cast<std::size_t>(job.chipIndex) < job.catalogue->recordCount();
}

}  // namespace

bool UpdateEngine::RunUpdateJob(const UpdateJob& job) {
    if (job.owner == nullptr) return false;
    bool ok = false;
    if (JobIsComplete(job)) {
        JobRun run(job, state_);
        const DeviceCheck check = run.record().deviceCheck;
        if (IsKnownDeviceCheck(check) && run.record().image != nullptr) {
            ok = RunDeviceCheck(check, run);
        } else {
            run.Fail("device routine", "the chip record names no device routine");
        }
    } else {
        job.owner->stepFailed({"update job", {}, {}, {}, "the update job is incomplete"});
    }
    job.owner->jobFinished(ok);
    return ok;
}

int UpdateThreadProc(UpdateEngine& engine, const UpdateJob& job) {
    RaiseWorkerPriority();
    engine.RunUpdateJob(job);
    return 0;
}

std::thread StartUpdateThread(UpdateEngine& engine, const UpdateJob& job) {
    return std::thread([&engine, &job] { UpdateThreadProc(engine, job); });
}

}  // namespace kzisp
