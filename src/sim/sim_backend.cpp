#include "sim/sim_backend.h"

#include <algorithm>

namespace kzisp {

namespace {

// Forwards to the device while it stays attached; a detached device fails every call.
class SimHandle final : public HidHandle {
  public:
    explicit SimHandle(std::shared_ptr<VirtualHidDevice> device) : device_(std::move(device)) {}

    bool getAttributes(HidAttributes& out) override {
        if (!device_->attached()) return false;
        out = device_->attributes();
        return true;
    }
    bool getCaps(HidCaps& out) override {
        if (!device_->attached()) return false;
        out = device_->caps();
        return true;
    }
    bool getFeatureValueReportIds(std::vector<uint8_t>& out) override {
        if (!device_->attached()) return false;
        out = device_->featureValueReportIds();
        return true;
    }
    bool setFeature(std::span<const uint8_t> report) override {
        return device_->attached() && device_->onSetFeature(report);
    }
    bool getFeature(std::span<uint8_t> report) override {
        return device_->attached() && device_->onGetFeature(report);
    }

  private:
    std::shared_ptr<VirtualHidDevice> device_;
};

}  // namespace

void SimHidBackend::attach(std::string path, std::shared_ptr<VirtualHidDevice> device,
                           SimInterfaceOptions options) {
    std::lock_guard lock(mutex_);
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

std::optional<std::vector<std::string>> SimHidBackend::enumerate(HidInterfaceClass cls) {
    std::lock_guard lock(mutex_);
    ++enumerateCount_;
    std::vector<std::string> paths;
    for (const Interface& i : interfaces_) {
        const bool listed = std::find(i.options.classes.begin(), i.options.classes.end(), cls) !=
                            i.options.classes.end();
        if (listed && i.device->attached()) paths.push_back(i.path);
    }
    return paths;
}

HidOpenResult SimHidBackend::open(const std::string& path, HidOpenMode mode) {
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(interfaces_.begin(), interfaces_.end(),
                                 [&](const Interface& i) { return i.path == path; });
    if (it == interfaces_.end() || !it->device->attached())
        return {nullptr, HidOpenError::NotFound};
    if (!it->options.openable) return {nullptr, HidOpenError::PermissionDenied};
    if (mode == HidOpenMode::ReadWrite && !it->options.readWriteAllowed) {
        return {nullptr, HidOpenError::Busy};
    }
    ++openCount_;
    return {std::make_unique<SimHandle>(it->device), HidOpenError::None};
}

std::optional<HidAttributes> SimHidBackend::peekAttributes(const std::string& path) {
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(interfaces_.begin(), interfaces_.end(),
                                 [&](const Interface& i) { return i.path == path; });
    if (it == interfaces_.end() || !it->device->attached()) return std::nullopt;
    return it->device->attributes();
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
