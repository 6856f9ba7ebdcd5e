// A view of another backend that sees only the devices plugged into one port. A worker that
// programs the device in one socket searches and talks through it, so it never touches the
// device next door, and it follows its own device when that comes back as its boot loader
// on a new node of the same port.
//
// Thread-safe; the backend beneath must be as well (every backend here is).
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "hid/hid_backend.h"

namespace kzisp {

class PortBoundBackend final : public HidBackend {
  public:
    // `portPath`: a device identifier, as findPortOf gives it.
    PortBoundBackend(HidBackend& inner, std::string portPath)
        : inner_(inner), portPath_(std::move(portPath)) {}

    const std::string& portPath() const { return portPath_; }

    // The devices of the port, in the order of the backend beneath.
    std::vector<HidDeviceInfo> enumerate() override;
    // Opens `path`; when that node (seen by an enumeration of this view) has gone, the
    // node now on the port with the same interface number takes its place, for this and
    // every later open.
    HidOpenResult open(const std::string& path) override;

  private:
    std::string successorOf(const std::string& path);

    HidBackend& inner_;
    const std::string portPath_;
    std::mutex mutex_;
    std::map<std::string, int> interfaceOf_;      // path -> interface number, as enumerated
    std::map<std::string, std::string> movedTo_;  // a gone node -> the node that replaced it
};

// The identifier (HidDeviceInfo::deviceId: the port, else the node) of the device whose
// identifier or node is `id`; empty when none is present. A device without a port is
// bound to its node, which it then cannot leave.
std::string findPortOf(HidBackend& backend, const std::string& id);

}  // namespace kzisp
