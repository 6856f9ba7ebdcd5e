#include "preparation/job_image.h"

#include <utility>

namespace kzisp {

UpdateJob prepareUpdateJob(ChipCatalogue& catalogue, uint32_t recordIndex, FirmwareImage& image,
                           UpdateJobParts parts) {
    UpdateJob job = makeUpdateJob(catalogue, recordIndex, std::move(parts));
    ChipRecord& record = catalogue.record(recordIndex);
    record.image = image.bytes();
    return job;
}

}  // namespace kzisp
