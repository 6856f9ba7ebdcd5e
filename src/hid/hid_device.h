// The device a run talks to, opened once: the first report opens it and every later
// report of the run goes through the same handle, until close() (the end of the run) or
// another target. Every report's outcome carries the reason for a failure: the system's
// error number and the device's path.
//
// A device that re-enumerates (the switch into the boot loader makes it leave and come
// back) leaves a stale handle behind: a report that finds its device gone opens the path
// afresh (through a PortBoundBackend, the node that took its place on the port) and is
// tried once more on the new handle. Nothing reached the device on the stale handle, so
// no report is ever sent twice.
//
// Not thread-safe: one worker uses it at a time; target() and close() come from the
// thread that owns the run, before it starts or after it ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "hid/hid_backend.h"

namespace kzisp {

class HidDevice {
  public:
    // The longest feature report moved, with its report ID byte.
    static constexpr std::size_t kMaxReportLength = 4096;

    HidDevice() = default;
    // `reportLength`: the device's feature report length with the report ID byte.
    HidDevice(HidBackend& backend, std::string path, uint16_t reportLength);
    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;
    HidDevice(HidDevice&&) noexcept;
    HidDevice& operator=(HidDevice&&) noexcept;
    ~HidDevice();

    // Points at another device (closing the one open); a null backend or an empty path
    // leaves it without a device, whose every report fails as NotFound.
    void target(HidBackend* backend, std::string path, uint16_t reportLength);

    const std::string& path() const { return path_; }
    uint16_t reportLength() const { return reportLength_; }
    bool isOpen() const { return handle_ != nullptr; }

    // Sends payload (cut or zero-padded to the report length - 1) behind report ID 0.
    HidStatus setFeature(std::span<const uint8_t> payload);
    // Reads one feature report and copies min(out.size(), length - 1) payload bytes into
    // out; out is left as it was on failure.
    HidStatus getFeature(std::span<uint8_t> out);

    // Lets go of the handle; the next report opens the device again.
    void close();

  private:
    HidStatus open(HidRequest request);
    template <typename Transfer>
    HidStatus transfer(HidRequest request, Transfer&& move);
    HidStatus withPath(HidStatus status, HidRequest request) const;

    HidBackend* backend_ = nullptr;
    std::string path_;
    uint16_t reportLength_ = 0;
    std::unique_ptr<HidHandle> handle_;
};

}  // namespace kzisp
