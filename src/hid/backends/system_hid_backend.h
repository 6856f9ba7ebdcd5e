// The backend of the system the program runs on (the hidraw backend on Linux, the HID API
// on Windows); the one the front ends use without --simulate.
#pragma once

#include <memory>

#include "hid/hid_backend.h"

namespace kzisp {

std::unique_ptr<HidBackend> makeSystemHidBackend();

}  // namespace kzisp
