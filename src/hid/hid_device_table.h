// The table of HID devices found by the last device search, and the feature-report
// exchange with its entries. Transfers of the ISP protocol always use entry 0.
//
// Not thread-safe: a search rewrites the table, so no search may run while a worker is
// exchanging reports with an entry. Keeping them apart is the callers' duty.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "hid/hid_backend.h"

namespace kzisp {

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
    static constexpr std::size_t kSlotCount = 10;
    static constexpr std::size_t kReportBufferSize = 4096;

    explicit HidDeviceTable(HidBackend* backend = nullptr) : backend_(backend) {}

    void setBackend(HidBackend* backend) { backend_ = backend; }
    HidBackend* backend() const { return backend_; }

    // Expected feature report length = payload size + 1; returns it.
    uint32_t setReportSize(uint32_t payloadSize);
    uint32_t expectedReportLength() const { return expectedLength_; }

    // Empties the table, then stores every device present with these IDs that opens and
    // whose feature reports have the expected length and report ID 0, in enumeration
    // order, up to kSlotCount. True when it stored at least one.
    bool search(uint16_t vid, uint16_t pid);

    uint32_t deviceCount() const { return count_; }
    // The stored entries, in order.
    std::span<const HidDeviceEntry> devices() const { return {slots_.data(), count_}; }
    // Version (bcdDevice) of the last device whose IDs matched during a search, whether
    // or not it was stored; 0 before.
    uint32_t lastMatchVersion() const { return lastVersion_; }

    // Slots at and after the count are empty.
    const HidDeviceEntry& entry(std::size_t slot) const { return slots_.at(slot); }

    // Sends payload (cut or zero-padded to the entry's report length - 1) behind report
    // ID 0. Opens and closes the device on every call.
    bool setFeature(uint32_t entry, std::span<const uint8_t> payload);
    // Reads one feature report and copies min(out.size(), L - 1) payload bytes into out;
    // out is left as it was on failure.
    bool getFeature(uint32_t entry, std::span<uint8_t> out);

  private:
    HidOpenResult openEntry(uint32_t entry, uint16_t& reportLength);

    HidBackend* backend_;
    std::array<HidDeviceEntry, kSlotCount> slots_{};
    uint32_t count_ = 0;
    uint32_t expectedLength_ = 9;
    uint32_t lastVersion_ = 0;
};

}  // namespace kzisp
