// Configuration of one simulated boot loader, and its text form.
//
// The text form (the CLI's `--simulate SPEC` and the GUI's KZISP_SIMULATE=SPEC):
//
//   SPEC    := CHIP [ ":" OPTION { "," OPTION } ]
//   CHIP    := a name of the chip list, exact and case-sensitive (KZM30220, KZR3055x ...)
//   OPTION  := "boot"              start in the boot loader instead of application firmware
//            | "blank"             flash starts erased (default: it holds an old firmware)
//            | "xtal-mismatch"     the chip's X'tal bits (code option byte 6) are flipped,
//                                  so they differ from an image built for the default
//            | "dump=" PATH        the front end writes the chip's whole memory to PATH
//                                  when it ends
//            | "fast"              the front end runs the update in virtual time: every
//                                  protocol wait is counted instead of spent
//            | "locked"            the device is listed but this user may not open it, as a
//                                  hidraw node without the udev rule
//            | "rev=" NUM          revision, version byte 3 (default: the record's own,
//                                  3/2/1 for KZR3055x/KZR3033x/KZR3011x, else 0)
//            | "byte2=" NUM        version byte 2 (default 0)
//            | "vid=" HEX4         application-firmware vendor ID (default 5E1B)
//            | "pid=" HEX4         application-firmware product ID (default 4537)
//            | "version=" NUM      application-firmware HID version number (default 0x0100)
//            | "bootversion=" NUM  boot-loader HID version number (default 0x0001)
//            | "inforev=" NUM      16-bit revision the device-info request returns (default 0)
//            | "password=" HEX8    ISP password as 8 BCD digits (default 53190724)
//            | "codeoption=" HEX   initial code option: 16 hex digits (the 8 bytes), 32 (all
//                                  16 bytes of the code-option page tail) or 64 (KZM32640's
//                                  32-byte block); default all FF
//            | "secure=" HEX       security group of the 64-byte family: 4 hex digits set
//                                  s[2] s[3] (5A5A, A5A5, 55AA), 8 set s[0..3] (default FFFFFFFF)
//            | "bootcmd=" HEX16    the 8 bytes that act as the boot request (default
//                                  AA55A55AFF0033CC, last byte 81 for KZM325300)
//            | "busy=" NUM         busy replies before every reply of the second command set
//            | "serial=" TEXT      the device's serial string (no '#'; default none)
//            | "fault=" FAULT      inject a fault (repeatable)
//            | "arrive=" MS        the device is plugged in MS milliseconds after the start
//                                  (default: plugged in from the start)
//            | "leave=" MS         the device is unplugged MS milliseconds after the start
//                                  (default: it stays). arrive and leave repeat, in the order
//                                  they happen: "leave=5000,arrive=9000" is a device present
//                                  at the start, unplugged at 5 s and back at 9 s. MS is at
//                                  most 86400000 (a day). Only kzisp-cli station plays them
//                                  out; every other command sees the devices as they are at
//                                  the start.
//   FAULT   := KIND [ ":" NUM ] "@" TRIGGER
//   KIND    := sendfail | readfail | echo | nak | busy (":" count, default 1) | checksum | unplug
//   TRIGGER := "report=" NUM | "cmd=" HEX2 [ "#" NUM ]   (the NUM after '#' is the occurrence)
//   NUM     := decimal, or hexadecimal after "0x";  HEXn := n hex digits, "0x" allowed
//
// Examples: "KZM30220", "KZM30220:boot,rev=1,blank", "KZR3055x:secure=5A5A",
//           "KZM325300:fault=busy:49@cmd=26", "KZM30220:fault=nak@cmd=02,fault=unplug@report=120",
//           "KZM30220:fault=echo@cmd=01#2", "KZM30220:fault=sendfail@report=3".
// Fault trigger semantics are described in sim/sim_faults.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/device_defaults.h"
#include "sim/sim_faults.h"

namespace kzisp {

// One stretch of time the device is plugged in, in milliseconds from the start.
struct SimPresence {
    uint32_t arriveMs = 0;
    std::optional<uint32_t> leaveMs;  // unset: it stays
    bool operator==(const SimPresence&) const = default;
};

// The longest arrive= or leave= time: a day.
inline constexpr uint32_t kMaxPresenceMs = 86'400'000;

struct SimConfig {
    std::string chipName = "KZM30220";
    std::size_t chipIndex = 0;  // in simChips()
    bool startInBootLoader = false;
    bool blank = false;
    bool xtalMismatch = false;
    bool virtualTime = false;         // "fast": waits are recorded, not spent
    bool locked = false;              // every open is refused for lack of permission
    std::string dumpPath;             // empty: no dump
    std::optional<uint8_t> revision;  // unset: the record's start revision
    uint8_t versionByte2 = 0;
    uint16_t userVid = kVendorId;
    uint16_t userPid = kDefaultProductId;
    uint16_t userVersion = 0x0100;
    uint16_t bootVersion = 0x0001;
    uint16_t infoRevision = 0;
    std::array<uint8_t, 4> password = kDefaultPasswordBcd;
    std::optional<std::vector<uint8_t>> codeOption;  // 8, 16 or 32 bytes; unset: all 0xFF
    std::array<uint8_t, 4> securityGroup{0xFF, 0xFF, 0xFF, 0xFF};
    std::optional<std::array<uint8_t, 8>> bootRequest;  // unset: the record's default
    uint32_t busyReplies = 0;
    std::string serial;  // empty: the device has no serial string
    std::vector<FaultRule> faults;
    // When the device is plugged in, in order; empty: from the start, for good.
    std::vector<SimPresence> presence;
};

// Parses SPEC into `config` (starting from defaults). On failure returns false and a
// readable `error`; `config` is then unspecified.
bool parseSimulationSpec(std::string_view text, SimConfig& config, std::string& error);

// What in `config` can never happen, though it parses: a fault aimed at a command the
// chip's boot loader never receives. One readable warning each; empty when all is sound.
std::vector<std::string> simConfigWarnings(const SimConfig& config);

// Parses "SPEC;SPEC;..." into one configuration per simulated device, in order.
bool parseSimulationSpecs(std::string_view text, std::vector<SimConfig>& configs,
                          std::string& error);

}  // namespace kzisp
