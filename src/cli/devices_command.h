#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>

#include "hid/hid_backend.h"
#include "hid/locked_interfaces.h"

namespace kzisp::cli {

struct DevicesOptions {
    std::optional<uint16_t> vid;
    std::optional<uint16_t> pid;
    uint32_t reportSize = 8;  // payload bytes the interface must carry
    bool json = false;        // one JSON object on standard output instead of the table
};

// Without IDs: every HID interface with its identity and feature report layout.
// With IDs: the device search a programming run makes, and the table it fills.
int runDevicesCommand(HidBackend& backend, const DevicesOptions& options, std::ostream& out,
                      std::ostream& err);

// After a search for the `wanted` IDs found nothing: says, per interface, why one with
// these IDs was not taken (permissions, report length, report ID).
void explainMissingDevice(HidBackend& backend, std::span<const HidIds> wanted, std::ostream& err);

// The first locked interface with one of the `wanted` IDs, as a hint; empty when none.
std::string lockedDeviceHint(HidBackend& backend, std::span<const HidIds> wanted);

}  // namespace kzisp::cli
