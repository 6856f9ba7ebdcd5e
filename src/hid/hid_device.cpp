/*
 * Talks to one device path through a handle that is opened lazily and then kept. setFeature and
 * getFeature pass a lambda to transfer(), which opens the handle when needed, runs the lambda and
 * retries once on NotFound. withPath marks failures with the request and the path. Each lambda
 * moves the report through a zeroed stack buffer of kMaxReportLength bytes, sending reportLength_
 * bytes with byte 0, the report ID, left 0.
 */
#include "hid/hid_device.h"

#include <algorithm>
#include <array>

namespace kzisp {

HidDevice::HidDevice(HidBackend& backend, std::string path, uint16_t reportLength)
    : backend_(&backend), path_(std::move(path)), reportLength_(reportLength) {}

HidDevice::HidDevice(HidDevice&&) noexcept = default;
HidDevice& HidDevice::operator=(HidDevice&&) noexcept = default;
HidDevice::~HidDevice() = default;

void HidDevice::target(HidBackend* backend, std::string path, uint16_t reportLength) {
    // Closing first keeps a handle to the old path from serving the new target.
    close();
    backend_ = backend;
    path_ = std::move(path);
    reportLength_ = reportLength;
}

void HidDevice::close() {
    handle_.reset();
}

HidStatus HidDevice::withPath(HidStatus status, HidRequest request) const {
    // A success goes back unchanged, so its path stays empty.
    if (status.ok()) return status;
    status.request = request;
    status.path = path_;
    return status;
}

// A failed open names the request that needed it, so the user reads "set feature report
// on /dev/hidraw3 failed: Permission denied" and not a bare open.
HidStatus HidDevice::open(HidRequest request) {
    if (backend_ == nullptr || path_.empty())
        return withPath(hidFailure(HidError::NotFound), request);
    // Both lambdas send a span of reportLength_ bytes out of the 4096-byte buffer and use
    // reportLength_ - 1, so a length outside 1..4096 is refused before any open.
    if (reportLength_ == 0 || reportLength_ > kMaxReportLength)
        return withPath(hidFailure(HidError::Other), request);
    HidOpenResult opened = backend_->open(path_);
    if (!opened.handle) {
        // A backend that gives no handle but reports no error still yields a failure.
        const HidError error = opened.error == HidError::None ? HidError::Other : opened.error;
        return withPath(hidFailure(error, opened.systemError), request);
    }
    handle_ = std::move(opened.handle);
    return {};
}

template <typename Transfer>
HidStatus HidDevice::transfer(HidRequest request, Transfer&& move) {
    // Records whether a handle from an earlier call is in use; that decides whether a NotFound may
    // be retried.
    const bool wasOpen = isOpen();
    if (!wasOpen) {
        if (HidStatus opened = open(request); !opened.ok()) return opened;
    }
    HidStatus status = move(*handle_);
    // Only NotFound leads to a retry; other failures keep the handle.
    if (status.ok() || status.error != HidError::NotFound) return withPath(status, request);
    // The device left under this handle. One fresh open: it may be back (on a new node of
    // the same port), as the switch into the boot loader brings it.
    close();
    // A handle opened by this very call has just found its device gone, so it is not opened again.
    if (!wasOpen) return withPath(status, request);
    // When the reopen fails, the caller gets the first NotFound, not the open's error.
    if (!open(request).ok()) return withPath(status, request);
    status = move(*handle_);
    // A second NotFound drops the new handle too, so the next call starts with a fresh open.
    if (!status.ok() && status.error == HidError::NotFound) close();
    return withPath(status, request);
}

HidStatus HidDevice::setFeature(std::span<const uint8_t> payload) {
    return transfer(HidRequest::SetFeature, [&](HidHandle& handle) {
        // With report length 9, a 3-byte payload fills bytes 1-3 and leaves 4-8 zero; a 12-byte
        // payload is cut to 8.
        std::array<uint8_t, kMaxReportLength> report{};
        const std::size_t n = std::min<std::size_t>(payload.size(), reportLength_ - 1u);
        std::copy_n(payload.begin(), n, report.begin() + 1);
        return handle.setFeature(std::span(report.data(), reportLength_));
    });
}

HidStatus HidDevice::getFeature(std::span<uint8_t> out) {
    return transfer(HidRequest::GetFeature, [&](HidHandle& handle) {
        std::array<uint8_t, kMaxReportLength> report{};
        HidStatus status = handle.getFeature(std::span(report.data(), reportLength_));
        // Returning before the copy leaves out untouched on failure.
        if (!status.ok()) return status;
        // With length 65 and a 100-byte out, 64 bytes are copied.
        const std::size_t n = std::min<std::size_t>(out.size(), reportLength_ - 1u);
        std::copy_n(report.begin() + 1, n, out.begin());
        return status;
    });
}

}  // namespace kzisp
