// The client side of the boot loader's command protocol. Each operation builds its payload,
// sends it as a feature report to the run's device, waits as the command
// requires, fetches the reply as the command set does and checks its echo and
// acknowledgement. The operations common to both command sets take the set as their first
// argument.
//
// Not thread-safe; one update job's worker uses it at a time.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "hid/hid_backend.h"
#include "isp/command_set.h"
#include "isp/isp_result.h"

namespace kzisp {

class Clock;
class HidDevice;

// Enable Check Data reads at most this many replies before it gives up on a busy chip.
inline constexpr int kBusyPollLimit = 50;

class IspClient {
  public:
    // Talks to `device`; every wait goes through `clock`.
    IspClient(HidDevice& device, Clock& clock);

    // Busy replies counted by the last Enable Check Data poll.
    int busyCount() const { return busyCount_; }
    // The outcome of the last report moved: after SendFailed or ReadFailed, why it failed
    // (the system's error and the device). Ok before any.
    const HidStatus& lastTransfer() const { return lastTransfer_; }

    // Raw data packets of 8 or 64 bytes, without header or check. Any other size is refused
    // (false) without touching the device or the buffer.
    bool sendData(std::span<const uint8_t> data);
    bool receiveData(std::span<uint8_t> buffer);
    // After a data packet of a set that acknowledges packets: reads up to three raw replies
    // until one starts with 0xFA.
    bool packetAcknowledged();

    // Second set only: the first command after the boot request. An echo mismatch is tried
    // once more, as a chip that just entered its boot loader may answer stale data once.
    IspResult enterIspMode();
    IspResult getFirmwareVersion(const CommandSet& set, uint32_t& version);
    // The 64-byte form carries no password: the chip takes it without one.
    IspResult comparePassword(const CommandSet& set, std::span<const uint8_t, 4> password);
    IspResult setEncryptionAlgorithm(const CommandSet& set, uint8_t value);
    // Send only: the chip answers after the erase, fetched by getEraseResult.
    IspResult enableErase(const CommandSet& set, uint16_t address, uint8_t value);
    IspResult getEraseResult(const CommandSet& set);
    // The 8-byte forms take a 16-bit address, the 64-byte form a 32-bit one.
    IspResult enableProgram(const CommandSet& set, uint32_t address, uint16_t count);
    // `area` 0 sums the main flash, 1 the code-option page from `address`.
    IspResult getCheckSum(const CommandSet& set, uint16_t address, uint8_t area, uint16_t& sum);
    // Send only; the chip leaves its boot loader.
    IspResult returnUserMode(const CommandSet& set);
    IspResult setCodeOption(const CommandSet& set, uint32_t word0, uint32_t word1);
    // words.size() is the count, 2 or 4; any other count is SendFailed before anything is
    // sent. Word k is written as soon as part k passed its echo check.
    IspResult getCodeOption(const CommandSet& set, std::span<uint32_t> words);
    // Second set: fetches the reply to the last command, polling while the chip is busy. A
    // reply still busy after the last poll is left for the caller's checks to judge.
    IspResult enableCheckData(std::span<uint8_t, 8> reply);

    // 64-byte forms with no 8-byte counterpart of the same shape.
    // The version word and the chip's 4-byte security group.
    IspResult getFirmwareVersionLong(uint32_t& version, uint32_t& securityGroup);
    // 4 bytes (the security group) or 32 (the code option block); any other size is
    // SendFailed before any wait or send.
    IspResult setEncryptionAlgorithmLong(std::span<const uint8_t> data);
    IspResult getCodeOptionLong(std::span<uint8_t, 32> block);

  private:
    bool send(std::span<const uint8_t> payload);
    bool read(std::span<uint8_t> reply);
    void ispDelay(int ms);
    IspResult sendOnly(std::span<const uint8_t> payload);
    IspResult fetchReply(const CommandSet& set, std::span<uint8_t, 8> reply);
    // Send, wait (none for 0), fetch the reply, check its echo.
    IspResult exchange(const CommandSet& set, std::span<const uint8_t, 8> payload, int waitMs,
                       std::span<uint8_t, 8> reply);
    IspResult ackedExchange(const CommandSet& set, std::span<const uint8_t, 8> payload, int waitMs);
    IspResult comparePasswordLong();
    IspResult enableEraseLong(uint16_t address, uint8_t value);
    IspResult enableProgramLong(uint32_t address, uint16_t count);
    // The 64-byte forms that answer: send the send buffer, wait, read into the reply
    // buffer, check the echo.
    IspResult longExchange();

    bool noted(HidStatus status);

    HidDevice& device_;
    Clock& clock_;
    HidStatus lastTransfer_;
    // Zero at construction; the 64-byte forms write only their own bytes into it, so the
    // rest goes out as earlier commands left it.
    std::array<uint8_t, 64> sendBuffer_{};
    // The last whole reply of a 64-byte form that reads into it.
    std::array<uint8_t, 64> replyBuffer_{};
    int busyCount_ = 0;
};

}  // namespace kzisp
