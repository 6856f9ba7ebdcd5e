// The Linux HID backend: devices are the kernel's hidraw nodes, described by sysfs.
//
// enumerate() lists /sys/class/hidraw/hidrawN sorted by N as "/dev/hidrawN", each with
// what sysfs tells anyone who may read it: the IDs, serial (uniq) and physical path from
// the HID device's uevent, its report descriptor, and from the USB devices above it the
// interface number, bcdDevice and the port path. A node whose IDs cannot be read is left
// out. open() opens the node read-write; the feature reports go through the hidraw
// ioctls.
//
// enumerate() blocks for sysfs reads only; open() for open(2); handle methods for one
// ioctl. Any thread may call; a handle belongs to the thread that uses it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "hid/hid_backend.h"

namespace kzisp {

class LinuxHidrawBackend final : public HidBackend {
  public:
    // The roots are injectable so that tests can run enumeration over a fake tree.
    explicit LinuxHidrawBackend(std::filesystem::path sysRoot = "/sys",
                                std::filesystem::path devRoot = "/dev");

    std::vector<HidDeviceInfo> enumerate() override;
    HidOpenResult open(const std::string& path) override;

  private:
    std::filesystem::path sysRoot_;
    std::filesystem::path devRoot_;
};

// errno of a failed open(2) or feature ioctl as the device layer sees it.
HidError hidErrorFromErrno(int error);

}  // namespace kzisp
