/*
 * Keeps the attached virtual devices in a list under one mutex and serves enumeration and opens
 * from it. enumerate lists, in attach order, only devices whose attached() is true, overriding
 * their path, port and interface number. open finds the first interface with the path, applies a
 * configured open error and counts successes. Handles hold their own shared pointer to the device,
 * so detaching removes the interface without invalidating open handles.
 */
#include "sim/sim_backend.h"

#include <algorithm>

namespace kzisp {

namespace {

// Forwards to the device while it stays attached; a detached device fails every call as
// gone, a device that refuses the report as refused (a stall).
class SimHandle final : public HidHandle {
  public:
    explicit SimHandle(std::shared_ptr<VirtualHidDevice> device) : device_(std::move(device)) {}

    // attached() is checked first so a detached device never sees the report.
    HidStatus setFeature(std::span<const uint8_t> report) override {
        if (!device_->attached()) return hidFailure(HidError::NotFound);
        return device_->onSetFeature(report) ? HidStatus{} : refusedOrGone();
    }
    HidStatus getFeature(std::span<uint8_t> report) override {
        if (!device_->attached()) return hidFailure(HidError::NotFound);
        return device_->onGetFeature(report) ? HidStatus{} : refusedOrGone();
    }

  private:
    // A device unplugged by this very report is gone, as the kernel would say.
    HidStatus refusedOrGone() const {
        return hidFailure(device_->attached() ? HidError::Refused : HidError::NotFound);
    }

  private:
    // Shared ownership keeps the device alive after detach removes it from the list.
    std::shared_ptr<VirtualHidDevice> device_;
};

}  // namespace

void SimHidBackend::attach(std::string path, std::shared_ptr<VirtualHidDevice> device,
                           SimInterfaceOptions options) {
    std::lock_guard lock(mutex_);
    // Duplicate paths are kept: open uses the first, and detach removes all of them.
    interfaces_.push_back({std::move(path), std::move(device), std::move(options)});
}

void SimHidBackend::detach(const std::string& path) {
    std::lock_guard lock(mutex_);
    std::erase_if(interfaces_, [&](const Interface& i) { return i.path == path; });
}

void SimHidBackend::detachAll() {
    std::lock_guard lock(mutex_);
    interfaces_.clear();
}

std::vector<HidDeviceInfo> SimHidBackend::enumerate() {
    std::lock_guard lock(mutex_);
    // Counted even when nothing is listed.
    ++enumerateCount_;
    std::vector<HidDeviceInfo> devices;
    for (const Interface& i : interfaces_) {
        if (!i.device->attached()) continue;
        HidDeviceInfo info = i.device->info();
        info.path = i.path;
        // With no port configured the device's own path serves as its port.
        info.portPath = i.options.portPath.empty() ? i.path : i.options.portPath;
        info.interfaceNumber = 0;
        devices.push_back(std::move(info));
    }
    return devices;
}

HidOpenResult SimHidBackend::open(const std::string& path) {
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(interfaces_.begin(), interfaces_.end(),
                                 [&](const Interface& i) { return i.path == path; });
    // An unknown path and a device reporting itself unplugged both give NotFound.
    if (it == interfaces_.end() || !it->device->attached()) return {nullptr, HidError::NotFound, 0};
    // The open error applies only to a present device, and a refused open is not counted.
    if (it->options.openError != HidError::None) return {nullptr, it->options.openError, 0};
    ++openCount_;
    return {std::make_unique<SimHandle>(it->device), HidError::None, 0};
}

int SimHidBackend::openCount() const {
    std::lock_guard lock(mutex_);
    return openCount_;
}

int SimHidBackend::enumerateCount() const {
    std::lock_guard lock(mutex_);
    return enumerateCount_;
}

}  // namespace kzisp
