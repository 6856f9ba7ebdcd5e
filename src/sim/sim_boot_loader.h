// A simulated chip on USB: application firmware that drops into the chip's ISP boot loader
// on the boot request, and the boot loader itself (SimBootProtocol), behind one HID
// interface whose identity changes with the mode.
//
// User mode: VID/PID/version from the configuration (default 5E1B:4537, 0x0100). The boot
// request (AA 55 A5 5A FF 00 33 CC, last byte 81 for KZM325300, or the configured bytes)
// switches to the boot loader; the device-info request (AA 55 A5 5A FF 00 33 01, then
// zeros) makes the next read return the configured revision pair, low byte first, in
// payload bytes 0..1. Anything else is ignored and reads return zeros.
// Boot-loader mode: the chip's boot-loader VID/PID and the boot-loader version number; Return User
// Mode goes back to user mode.
//
// Every report in and out is logged with its time (from the clock given, else the steady
// clock), and the configured faults are applied. Thread-safe: a worker may drive it while
// another thread inspects it.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/sim_boot_protocol.h"
#include "sim/sim_chip_facts.h"
#include "sim/sim_config.h"
#include "sim/sim_exchange_log.h"
#include "sim/sim_faults.h"
#include "sim/virtual_hid_device.h"

namespace kzisp {

class Clock;

class SimBootLoader final : public VirtualHidDevice {
  public:
    explicit SimBootLoader(const SimConfig& config, Clock* clock = nullptr);

    // The IDs and version of the current mode, the configured serial (none by default)
    // and a vendor descriptor with one feature report of the chip's payload size.
    HidDeviceInfo info() const override;
    bool onSetFeature(std::span<const uint8_t> report) override;
    bool onGetFeature(std::span<uint8_t> report) override;
    bool attached() const override;

    // Unplugging leaves the memory; plugging in again restarts in the configured mode.
    void unplug();
    void replug();

    bool inBootLoader() const;
    const SimChipFacts& chip() const { return chip_; }
    // The memory the chip's version bytes select, and its index in simMemories().
    const SimMemoryFacts& memory() const { return simMemories()[memoryIndex_]; }
    std::size_t memoryIndex() const { return memoryIndex_; }
    uint8_t revision() const { return revision_; }
    std::vector<std::string> protocolErrors() const;
    std::vector<ExchangeRecord> exchangeLog() const;
    std::vector<std::string> exchangeLines() const;
    std::vector<uint8_t> flash() const;
    // The reserved first bytes a correct image must carry (see sim/sim_flash.h).
    std::vector<uint8_t> reservedBytes() const;
    std::vector<uint8_t> codeOption() const;
    std::array<uint8_t, 4> securityGroup() const;
    std::vector<FaultRule> firedFaults() const;
    std::vector<FaultRule> pendingFaults() const;
    // Command rules that fired on another command's reply (see sim/sim_faults.h).
    std::vector<MisplacedFault> misplacedFaults() const;

  private:
    uint64_t nowUs() const;
    void log(uint32_t number, ExchangeDirection direction, bool ok, std::span<const uint8_t> bytes);
    bool handleSet(std::span<const uint8_t> payload);
    void handleUserSet(std::span<const uint8_t> payload);
    void enterBootLoader();
    void finishReport();

    const SimConfig config_;
    const SimChipFacts& chip_;
    const uint8_t revision_;
    const std::size_t memoryIndex_;
    Clock* clock_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();

    mutable std::mutex mutex_;
    SimBootProtocol protocol_;
    FaultInjector faults_;
    std::vector<ExchangeRecord> log_;
    bool boot_ = false;
    bool attached_ = true;
    bool infoPending_ = false;
    std::vector<std::string> userErrors_;
};

}  // namespace kzisp
