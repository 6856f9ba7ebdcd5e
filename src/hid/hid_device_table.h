// The table of HID interfaces found by the last device search, and the feature-report
// exchange with its entries. Transfers of the ISP protocol always use entry 0.
//
// Not thread-safe: a search rewrites the table, so no search may run while a worker is
// exchanging reports with an entry. Keeping them apart is the callers' duty.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "hid/hid_backend.h"

namespace kzisp {

inline constexpr int32_t kE_FAIL = static_cast<int32_t>(0x80004005u);

struct HidDeviceEntry {
    uint32_t ordinal = 0;
    std::array<char, 256> path{};    // NUL-terminated
    std::array<char, 256> serial{};  // NUL-terminated
    HidCaps caps{};
    HidAttributes attributes{};

    std::string_view pathText() const { return path.data(); }
    std::string_view serialText() const { return serial.data(); }
};

// The device instance part of an interface path: the text between the second and the
// third '#' (see the device list dialog). A path without '#' is kept whole.
std::string_view SerialFromPath(std::string_view path);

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

    // Up to three passes (HID, mouse, keyboard classes); stops after the first pass that
    // stores a device. 0 when at least one interface was stored, kE_FAIL otherwise.
    int32_t findHid(uint16_t vid, uint16_t pid);

    uint32_t deviceCount() const { return count_; }
    // Copies the serial of entry `index` (NUL-terminated, at most 256 bytes) into dest.
    // False, dest untouched, when index >= count.
    bool deviceSerial(std::span<char, 256> dest, uint32_t index) const;
    // VersionNumber of the last interface whose IDs matched during a search; 0 before.
    uint32_t deviceVersion() const { return lastVersion_; }

    const HidDeviceEntry& entry(std::size_t slot) const { return slots_.at(slot); }

    // Sends payload (cut or zero-padded to the entry's report length - 1) behind report
    // ID 0. Opens and closes the device on every call.
    bool setFeature(uint32_t entry, std::span<const uint8_t> payload);
    // Reads one feature report and copies min(out.size(), L - 1) payload bytes into out;
    // out is left as it was on failure.
    bool getFeature(uint32_t entry, std::span<uint8_t> out);

  private:
    int32_t searchPass(HidInterfaceClass cls, uint16_t vid, uint16_t pid);
    void considerInterface(const std::string& path, uint16_t vid, uint16_t pid);
    void clear();
    HidOpenResult openEntry(uint32_t entry, uint16_t& reportLength);

    HidBackend* backend_;
    std::array<HidDeviceEntry, kSlotCount> slots_{};
    uint32_t count_ = 0;
    uint32_t expectedLength_ = 9;
    uint32_t lastVersion_ = 0;
};

// Opens `path` read/write, and without access rights when that fails. The handle, or
// the error of the last attempt.
HidOpenResult OpenHidPath(HidBackend& backend, const std::string& path);

}  // namespace kzisp
