// What a simulated boot loader does with the reports it receives while in boot-loader
// mode: both command sets, the data phase, the flash, the code option and the replies.
// Identity, user mode, faults, logging and locking are the SimBootLoader's.
//
// Strictness: a report the chip would not accept (unknown command, data without Enable
// Program, a locked or protected operation, a range outside the memory, a read with no
// reply pending ...) is refused the way a boot loader would (NAK, or ignored) and added to
// protocolErrors(), which stays empty through a correct run. A report that arrives while
// data packets are expected is data, whatever it looks like.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/sim_chip_facts.h"
#include "sim/sim_config.h"
#include "sim/sim_faults.h"
#include "sim/sim_flash.h"

namespace kzisp {

inline constexpr uint32_t kSimNak = 0xEEEEEEEE;  // the status word of a refused command

class SimBootProtocol {
  public:
    // `versionWord`: what Get Firmware Version reports (family, chip, byte 2, revision).
    SimBootProtocol(const SimConfig& config, const SimChipFacts& chip, const SimMemoryFacts& memory,
                    uint32_t versionWord);

    // Whether a boot loader of `set` takes `code` as a command at all.
    static bool knowsCommand(SimCommandSet set, uint8_t code);
    // Its command codes as text for people: "01 to 09" or "20 to 2A".
    static std::string commandRange(SimCommandSet set);

    // The command code of `payload` if it would be taken as a command now.
    std::optional<uint8_t> commandOf(std::span<const uint8_t> payload) const;
    // Handles one received payload; true when it was Return User Mode.
    bool onPayload(std::span<const uint8_t> payload);
    // What the next get report returns.
    SimReadout read();
    // The command the pending reply answers; none when no reply is pending.
    std::optional<uint8_t> pendingCommand() const;
    // Power-on state of the boot loader (locks, pending reply, data phase); memory is kept.
    void restart();

    const SimFlash& flash() const { return flash_; }
    const SimMemoryFacts& memory() const { return memory_; }
    std::vector<std::string> protocolErrors() const { return errors_; }
    std::array<uint8_t, 4> securityGroup() const { return security_; }
    // The 8 code option bytes (family 0), or empty.
    std::vector<uint8_t> codeOption() const;
    uint32_t versionWord() const { return versionWord_; }
    uint32_t codeOptionOffset() const { return codeOptionOffset_; }

  private:
    using Handler = void (SimBootProtocol::*)(std::span<const uint8_t> p);
    struct Command {
        uint8_t code;
        Handler handle;
    };

    static constexpr std::size_t kReplySize = 64;
    static constexpr uint32_t kAck = 0xFAFAFAFA;
    static constexpr uint32_t kBlockOffset = 0x3FE0;  // the 32-byte code option block of KZM32640
    static constexpr std::size_t kBlockSize = 32;

    // Echo of the command's bytes 0..3, then a 32-bit status word, in a 64-byte readout.
    static SimReadout statusReply(std::span<const uint8_t> p, uint32_t status);
    // "0x" and at least `digits` upper-case hex digits, for protocol error texts.
    static std::string hex(uint32_t value, int digits = 1);

    void error(std::string text);
    void reply(SimReadout readout, bool viaPoll);
    void replyStatus(std::span<const uint8_t> p, bool ok);
    bool needsUnlock(std::span<const uint8_t> p);
    bool chipProtected() const;
    void takeData(std::span<const uint8_t> p);

    void getFirmwareVersion(std::span<const uint8_t> p);
    void comparePassword(std::span<const uint8_t> p);
    void setEncryption(std::span<const uint8_t> p);
    void enableErase(std::span<const uint8_t> p);
    void enableProgram(std::span<const uint8_t> p);
    void getCheckSum(std::span<const uint8_t> p);
    void returnUserMode(std::span<const uint8_t> p);
    void setCodeOption(std::span<const uint8_t> p);
    void getCodeOption(std::span<const uint8_t> p);
    void enterIspMode(std::span<const uint8_t> p);
    void enableCheckData(std::span<const uint8_t> p);

    static const std::vector<Command>& commandsOf(SimCommandSet set);
    const std::vector<Command>& commands() const { return commandsOf(chip_.commandSet); }
    uint8_t base(uint8_t code) const {
        return secondSet_ ? static_cast<uint8_t>(code - 0x20) : code;
    }

    const SimConfig config_;
    const SimChipFacts& chip_;
    const SimMemoryFacts memory_;
    const uint32_t versionWord_;
    SimFlash flash_;
    bool secondSet_;
    bool forms64_;         // 64-byte forms of 01..05
    bool block32_;         // 64-byte forms of 03 and 09 with the 32-byte block
    bool codeOption16_;    // Get Code Option answers four parts (the page's last 16 bytes)
    uint32_t unit_;        // bytes per address unit
    uint32_t packetSize_;  // bytes per data packet
    uint32_t codeOptionOffset_ = 0;
    bool hasCodeOption_ = false;
    std::array<uint8_t, 4> security_;

    bool unlocked_ = false;
    bool ispEntered_ = false;
    bool returnToUser_ = false;
    std::optional<SimReadout> pending_;
    bool pendingViaPoll_ = false;
    bool polled_ = false;
    uint32_t busyLeft_ = 0;
    uint32_t packetsLeft_ = 0;
    uint32_t deferredPackets_ = 0;
    uint32_t writeOffset_ = 0;
    std::array<uint8_t, 4> programHeader_{};
    std::vector<std::string> errors_;
};

}  // namespace kzisp
