// The job Start hands to the worker, with the image it programs.
#pragma once

#include <cstdint>

#include "catalogue/chip_catalogue.h"
#include "engine/update_job.h"
#include "image/firmware_image.h"

namespace kzisp {

// The job for chip record `recordIndex` of `catalogue` and the device `parts` found, whose
// run programs `image` (which must outlive it).
UpdateJob prepareUpdateJob(ChipCatalogue& catalogue, uint32_t recordIndex, FirmwareImage& image,
                           UpdateJobParts parts);

}  // namespace kzisp
