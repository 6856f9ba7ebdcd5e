// The simulated boot loader behind a kernel HID device: turns the records the kernel sends
// through /dev/uhid into calls on SimBootLoader and builds the records to write back.
// No I/O here, so tests drive it with records of their own.
//
// The kernel fixes a uhid device's VID/PID when it is created, while the simulated chip
// changes identity when its application firmware drops into the boot loader (and back on
// Return User Mode). The chip keeps its interface through that switch, so the bridge keeps
// the kernel device while the host works with it: destroying and re-creating it between
// the boot request and the next report would make the node vanish for longer than the
// host's 10 ms wait under emulation. Once the host has closed the device and left it
// alone (the caller times that, see identityPending()), reidentify() creates it again
// with the identity of the chip's mode, as a device left in its boot loader shows itself.
//
// The GET_REPORT reply starts with the report number byte, as the kernel passes it on to
// hidraw unchanged even for devices without report IDs; SET_REPORT data starts with it too.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/sim_boot_loader.h"
#include "sim/sim_config.h"
#include "uhid_wire.h"

namespace kzisp::vm {

class UhidBridge {
  public:
    // `unplugAfter`: destroy the device for good after that many reports. `phys`: where the
    // device says it sits, the kernel's HID_PHYS; the host takes it for the port, so
    // bridges that stand for separate boards need separate ones.
    explicit UhidBridge(const SimConfig& config, std::optional<uint32_t> unplugAfter = {},
                        std::string phys = kDefaultPhys);

    static constexpr const char* kDefaultPhys = "kzisp-uhid-bridge";

    // The record that creates the device with the identity of the chip's current mode.
    UhidEvent plugIn();
    // Answers one record read from /dev/uhid: the records to write, in order.
    std::vector<UhidEvent> onEvent(std::span<const uint8_t> event);

    // The host has closed the device and the chip's identity differs from the one the
    // device was created with.
    bool identityPending() const;
    // Destroys the device and creates it with the chip's current identity (when pending).
    std::vector<UhidEvent> reidentify();

    // The device was destroyed for good (unplugged); the bridge has nothing more to do.
    bool unplugged() const { return unplugged_; }
    bool present() const { return present_; }
    uint32_t reports() const { return reports_; }
    const SimBootLoader& device() const { return device_; }
    // What happened since the last call (creations, unplug), one line each.
    std::vector<std::string> takeNotes();

  private:
    UhidIdentity identity() const;
    UhidEvent answerGet(const UhidIncoming& in);
    UhidEvent answerSet(const UhidIncoming& in);
    void afterReport(std::vector<UhidEvent>& out);
    void unplug(std::vector<UhidEvent>& out, const std::string& why);

    SimConfig config_;
    SimBootLoader device_;
    std::optional<uint32_t> unplugAfter_;
    std::string phys_;
    UhidIdentity created_;
    bool present_ = false;
    bool open_ = false;
    bool unplugged_ = false;
    uint32_t reports_ = 0;
    std::vector<std::string> notes_;
};

// "5E1B:4537" and the like, for notes and logs.
std::string identityText(const UhidIdentity& identity);

}  // namespace kzisp::vm
