// A HID device as the system lists it: everything the device search and the device list
// need, read without opening the device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kzisp {

struct HidIds {
    uint16_t vid = 0;
    uint16_t pid = 0;
};

struct HidDeviceInfo {
    std::string path;       // what HidBackend::open takes, e.g. "/dev/hidraw3"
    std::string sysfsPath;  // the HID device's sysfs directory; empty where there is none
    // Where the device is plugged in: the USB port path "1-2.3" (bus 1, port 2, port 3 of
    // the hub there). A chip that drops into its boot loader comes back on another hidraw
    // node with other IDs, but on the same port. Devices without a USB port (uhid,
    // simulated) give an identifier of their own that is just as stable.
    std::string portPath;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t version = 0;                   // bcdDevice; 0 without a USB device above
    int interfaceNumber = -1;               // bInterfaceNumber; -1 without a USB interface above
    std::string serial;                     // the device's serial string; empty when it has none
    std::vector<uint8_t> reportDescriptor;  // empty when it cannot be read

    HidIds ids() const { return {vendorId, productId}; }
    // What names the device to the user (kzisp-cli --device): its port, else its node.
    const std::string& deviceId() const { return portPath.empty() ? path : portPath; }
};

}  // namespace kzisp
