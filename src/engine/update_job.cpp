/*
 * Builds the worker's UpdateJob from a catalogue record, copying its timing entry's delays and
 * taking the caller's parts by address.
 */
#include "engine/update_job.h"

#include "catalogue/chip_catalogue.h"

namespace kzisp {

UpdateJob makeUpdateJob(const ChipRecord& record, UpdateJobParts parts) {
    // at() throws for an index beyond the table; a negative index casts to a huge one.
    const ChipTiming& timing = kChipTimings.at(static_cast<std::size_t>(record.timingIndex));
    UpdateJob job;
    job.record = &record;
    job.eraseStepDelay = timing.eraseStepDelay;
    job.packetDelay = timing.packetDelay;
    job.isp = &parts.isp;
    job.owner = &parts.owner;
    job.vid = parts.vid;
    job.pid = parts.pid;
    job.password = parts.password;
    job.codeSecurity = parts.codeSecurity;
    job.checkDeviceCmd = std::move(parts.checkDeviceCmd);
    job.device = &parts.device;
    job.clock = &parts.clock;
    return job;
}

}  // namespace kzisp
