// The devices found by the last device search: the window's list (the device list
// dialog) and the device an update programs, the first one found.
//
// Not thread-safe: a search rewrites the table, so no search may run while a worker uses
// an entry. Keeping them apart is the callers' duty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "hid/hid_backend.h"

namespace kzisp {

class HidDevice;

struct HidDeviceEntry {
    uint32_t ordinal = 0;  // position in the table
    HidDeviceInfo device;
    std::string serial;                // what the device list shows: see DisplaySerial
    uint16_t featureReportLength = 0;  // with the report ID byte
};

// The device's serial string, or its port path when it has none: many boot loaders carry
// no serial, and the port still tells two of them apart for the user, names the socket
// they can look at, and stays the same across the switch into the boot loader.
std::string displaySerial(const HidDeviceInfo& device);

// Every device present with `ids` that opens and whose feature reports are
// `expectedLength` bytes long with report ID 0, in enumeration order, however many there
// are: a gang takes them all. `lastMatchVersion` gets the version of the last device whose
// IDs matched, stored or not, and is left alone when none did.
std::vector<HidDeviceEntry> findMatchingDevices(HidBackend& backend, HidIds ids,
                                                uint32_t expectedLength,
                                                uint32_t& lastMatchVersion);

class HidDeviceTable {
  public:
    // How many devices the window's device list holds.
    static constexpr std::size_t kDeviceListLimit = 10;
    static constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

    // `limit`: the most devices a search stores; those found past it are counted in
    // leftOut(), never silently dropped.
    explicit HidDeviceTable(HidBackend* backend = nullptr, std::size_t limit = kNoLimit)
        : backend_(backend), limit_(limit) {}

    void setBackend(HidBackend* backend) { backend_ = backend; }
    HidBackend* backend() const { return backend_; }
    std::size_t limit() const { return limit_; }

    // Expected feature report length = payload size + 1; returns it.
    uint32_t setReportSize(uint32_t payloadSize);
    uint32_t expectedReportLength() const { return expectedLength_; }

    // Empties the table, then stores every device present with these IDs that opens and
    // whose feature reports have the expected length and report ID 0, in enumeration
    // order, up to the limit. True when it stored at least one.
    bool search(uint16_t vid, uint16_t pid);

    uint32_t deviceCount() const { return static_cast<uint32_t>(entries_.size()); }
    // Matching devices the last search found past the limit.
    std::size_t leftOut() const { return leftOut_; }
    // The stored entries, in order.
    std::span<const HidDeviceEntry> devices() const { return entries_; }
    // Version (bcdDevice) of the last device whose IDs matched during a search, whether
    // or not it was stored; 0 before.
    uint32_t lastMatchVersion() const { return lastVersion_; }

    // The entry at `index`; an empty entry at and after the count.
    const HidDeviceEntry& entry(std::size_t index) const;

    // Aims `device` at the first entry, the device an update programs (opened at its
    // first report); without an entry, at no device. False when the table is empty.
    bool target(HidDevice& device) const;

    // One report to or from an entry, with a handle of its own (opened and closed around
    // it): for a single request outside a run, such as the device-info request.
    bool setFeature(uint32_t entry, std::span<const uint8_t> payload);
    bool getFeature(uint32_t entry, std::span<uint8_t> out);

  private:
    HidBackend* backend_;
    std::size_t limit_;
    std::vector<HidDeviceEntry> entries_;
    std::size_t leftOut_ = 0;
    uint32_t expectedLength_ = 9;
    uint32_t lastVersion_ = 0;
};

}  // namespace kzisp
