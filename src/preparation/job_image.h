// The job Start hands to the worker, with the image it programs.
#pragma once

#include <cstdint>

#include "engine/update_job.h"
#include "image/firmware_image.h"

namespace kzisp {

// The job for chip record `recordIndex` and the device `parts` found, whose run programs
// `image` (which must outlive it).
UpdateJob prepareUpdateJob(uint32_t recordIndex, const FirmwareImage& image, UpdateJobParts parts);

}  // namespace kzisp
