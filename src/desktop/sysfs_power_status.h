// The AC line status from the kernel's power-supply class (/sys/class/power_supply).
//
// The answer, in this order:
//   1    a supply of type "Mains" is online;
//   0    there are mains supplies and every one says it is offline;
//   255  there are mains supplies, none online, and at least one cannot be read;
// and when the machine lists no mains supply at all, from its system batteries (supplies of
// type "Battery" whose scope is not "Device", so a wireless mouse's cell does not count):
//   0    a battery is discharging;
//   1    a battery is charging, full or not charging;
//   255  batteries whose status is unknown or unreadable;
//   1    no battery either: a desktop without power-supply information runs on mains.
// A class folder that exists but cannot be listed gives 255; a missing one counts as a
// machine without power-supply information (1).
#pragma once

#include <filesystem>

#include "desktop/desktop_services.h"

namespace kzisp {

inline constexpr int kAcLineOffline = 0;
inline constexpr int kAcLineOnline = 1;
inline constexpr int kAcLineUnknown = 255;

class SysfsPowerStatus : public PowerStatus {
  public:
    // Tests hand a fake tree; the program uses the default.
    explicit SysfsPowerStatus(std::filesystem::path root = "/sys/class/power_supply");

    // Reads the tree afresh on every call; never blocks on anything but sysfs reads.
    int acLineStatus() override;

  private:
    std::filesystem::path root_;
};

}  // namespace kzisp
