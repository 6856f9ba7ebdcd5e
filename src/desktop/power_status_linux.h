// The power source from the kernel's power-supply class (/sys/class/power_supply).
//
// The answer, in this order:
//   Mains    a supply of type "Mains" is online;
//   Battery  there are mains supplies and every one says it is offline;
//   Unknown  there are mains supplies, none online, and at least one cannot be read;
// and when the machine lists no mains supply at all, from its system batteries (supplies of
// type "Battery" whose scope is not "Device", so a wireless mouse's cell does not count):
//   Battery  a battery is discharging;
//   Mains    a battery is charging, full or not charging;
//   Unknown  batteries whose status is unknown or unreadable;
//   Mains    no battery either: a desktop without power-supply information runs on mains.
// A class folder that exists but cannot be listed gives Unknown; a missing one counts as a
// machine without power-supply information (Mains).
#pragma once

#include <filesystem>

#include "services/desktop_services.h"

namespace kzisp {

class SysfsPowerStatus : public PowerStatus {
  public:
    // Tests hand a fake tree; the program uses the default.
    explicit SysfsPowerStatus(std::filesystem::path root = "/sys/class/power_supply");

    // Reads the tree afresh on every call; never blocks on anything but sysfs reads.
    PowerSource powerSource() override;

  private:
    std::filesystem::path root_;
};

}  // namespace kzisp
