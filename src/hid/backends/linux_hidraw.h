// The Linux HID backend: interfaces are the kernel's hidraw nodes, found through sysfs.
//
// enumerate() lists /sys/class/hidraw/hidrawN sorted by N and returns "/dev/hidrawN".
// The Mouse class keeps nodes whose HID device has an input child with a mouseN handler;
// the Keyboard class keeps those with an input child that reports EV_KEY and has every
// key code 1..31 (Esc, the digit row, Q..P, Enter, Left Ctrl, A, S) - the full-keyboard
// test that udev applies too; media-key and power-button children fail it.
//
// open() blocks only for the open(2) call; handle methods block for one ioctl or one
// sysfs read. Any thread may call; a handle belongs to the thread that uses it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hid/hid_backend.h"

namespace kzisp {

class LinuxHidrawBackend final : public HidBackend {
  public:
    // The roots are injectable so that tests can run enumeration over a fake tree.
    explicit LinuxHidrawBackend(std::filesystem::path sysRoot = "/sys",
                                std::filesystem::path devRoot = "/dev");

    std::optional<std::vector<std::string>> enumerate(HidInterfaceClass cls) override;

    // ReadWrite opens O_RDWR; NoAccess opens O_RDONLY, the nearest Linux has to a handle
    // for control requests only (the feature-report ioctls work on it).
    HidOpenResult open(const std::string& path, HidOpenMode mode) override;

    // The IDs and bcdDevice from sysfs, which anyone may read; nothing for a path that is
    // not a hidraw node.
    std::optional<HidAttributes> peekAttributes(const std::string& path) override;

  private:
    bool inClass(const std::filesystem::path& hidrawEntry, HidInterfaceClass cls) const;
    std::filesystem::path sysEntryFor(const std::string& devicePath) const;

    std::filesystem::path sysRoot_;
    std::filesystem::path devRoot_;
};

// errno of a failed open(2) as the device layer sees it.
HidOpenError HidOpenErrorFromErrno(int error);

}  // namespace kzisp
