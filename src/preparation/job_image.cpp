/*
 * Builds the worker's job from the catalogue record and the device parts, then points it at the
 * caller's image by address, so the image must outlive the job.
 */
#include "preparation/job_image.h"

#include <utility>

#include "catalogue/chip_catalogue.h"

namespace kzisp {

UpdateJob prepareUpdateJob(uint32_t recordIndex, const FirmwareImage& image, UpdateJobParts parts) {
    UpdateJob job = makeUpdateJob(kChipRecords.at(recordIndex), std::move(parts));
    job.image = &image;
    return job;
}

}  // namespace kzisp
