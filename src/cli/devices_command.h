#pragma once

#include <cstdint>
#include <optional>
#include <ostream>

#include "hid/hid_backend.h"

namespace kzisp::cli {

struct DevicesOptions {
    std::optional<uint16_t> vid;
    std::optional<uint16_t> pid;
    uint32_t reportSize = 8;  // payload bytes the interface must carry
};

// Without IDs: every HID interface with its identity and feature report layout.
// With IDs: the device search a programming run makes, and the table it fills.
int RunDevicesCommand(HidBackend& backend, const DevicesOptions& options, std::ostream& out,
                      std::ostream& err);

// After a search for (vid, pid) found nothing: says, per interface, why one with these IDs
// was not taken (report length, report ID, permissions).
void ExplainMissingDevice(HidBackend& backend, uint16_t vid, uint16_t pid, std::ostream& err);

}  // namespace kzisp::cli
