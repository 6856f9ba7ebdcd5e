/*
 * Narrows an inner backend to the devices whose deviceId equals one port identifier, and records
 * the interface number of each node it lists. open() first follows any recorded redirection. When
 * the inner backend reports NotFound for that node, successorOf re-enumerates the port and picks a
 * replacement. The redirection is stored under the path the caller asked for, so later opens go
 * straight to the new node. The mutex guards only the two maps; calls into the inner backend run
 * outside it.
 */
#include "hid/port_bound_backend.h"

namespace kzisp {

std::vector<HidDeviceInfo> PortBoundBackend::enumerate() {
    std::vector<HidDeviceInfo> mine;
    for (HidDeviceInfo& device : inner_.enumerate()) {
        if (device.deviceId() == portPath_) mine.push_back(std::move(device));
    }
    std::lock_guard lock(mutex_);
    // Every enumeration refreshes these numbers, so a node first seen inside successorOf can later
    // be replaced in its turn.
    for (const HidDeviceInfo& device : mine) interfaceOf_[device.path] = device.interfaceNumber;
    return mine;
}

HidOpenResult PortBoundBackend::open(const std::string& path) {
    std::string target = path;
    {
        std::lock_guard lock(mutex_);
        if (const auto moved = movedTo_.find(path); moved != movedTo_.end()) target = moved->second;
    }
    HidOpenResult opened = inner_.open(target);
    // Any error other than NotFound is returned as it is; only a node that has vanished is chased.
    if (opened.handle || opened.error != HidError::NotFound) return opened;
    const std::string successor = successorOf(target);
    if (successor.empty()) return opened;
    {
        std::lock_guard lock(mutex_);
        // Keyed by the caller's original path, so after a second move this entry is overwritten
        // and points at the newest node.
        movedTo_[path] = successor;
    }
    return inner_.open(successor);
}

// The node now on the port that stands where `gone` stood: same interface number, else
// the port's only node. Only a node once seen on this port has a successor.
std::string PortBoundBackend::successorOf(const std::string& gone) {
    int interfaceNumber = -1;
    {
        std::lock_guard lock(mutex_);
        const auto known = interfaceOf_.find(gone);
        if (known == interfaceOf_.end()) return {};
        interfaceNumber = known->second;
    }
    // enumerate() takes the same non-recursive mutex, which is why the lookup above releases it
    // first.
    const std::vector<HidDeviceInfo> present = enumerate();
    for (const HidDeviceInfo& device : present) {
        if (device.path != gone && device.interfaceNumber == interfaceNumber) return device.path;
    }
    if (present.size() == 1 && present.front().path != gone) return present.front().path;
    return {};
}

std::string findPortOf(HidBackend& backend, const std::string& id) {
    for (const HidDeviceInfo& device : backend.enumerate()) {
        // A device can be named by either its identifier or its node path, but what comes back is
        // always its identifier.
        if (device.deviceId() == id || device.path == id) return device.deviceId();
    }
    return {};
}

}  // namespace kzisp
