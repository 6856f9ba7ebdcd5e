// The boot loader's command protocol: one operation per command and payload form, named
// after the protocol command and its code. Each operation builds its payload, sends it
// as a feature report to entry 0 of the device table, waits as the command requires,
// reads the reply and checks echo and acknowledgement, returning an ISP result code.
//
// Not thread-safe; one update job's worker uses it at a time.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "catalogue/device_defaults.h"

namespace kzisp {

class Clock;
class HidDeviceTable;

enum IspResult : int {
    RETURN_OUT_FAILED = 0,     // a command report could not be sent
    RETURN_IN_FAILED = 1,      // a reply report could not be read
    RETURN_HEADER_FAILED = 2,  // the reply does not echo the command's bytes 0..3
    RETURN_ACK_FAILED = 4,     // the status word is not ISP_ACK
    RETURN_OK = 5,
};

inline constexpr uint32_t ISP_ACK = 0xFAFAFAFA;
inline constexpr uint32_t ISP_BUSY = 0xF0F0F0F0;
inline constexpr int kBusyPollLimit = 50;

// The result code's own name ("RETURN_OK" ...), or "unknown result" for any other value.
const char* IspResultName(int result);

class ISP_Command {
  public:
    // Talks to entry 0 of `table`; every wait goes through `clock`.
    ISP_Command(HidDeviceTable& table, Clock& clock);
    virtual ~ISP_Command() = default;

    void SetDeviceIds(uint16_t vid, uint16_t pid);
    uint16_t vid() const { return vid_; }
    uint16_t pid() const { return pid_; }
    int busyCount() const { return busyCount_; }

    void IspDelay(int ms);
    // Raw data packets of 8 or 64 bytes. Any other size is refused (false) without
    // touching the device or the buffer.
    bool SendData(std::span<const uint8_t> data);  // no header
    bool ReceiveData(std::span<uint8_t> buffer);   // no check

    // First command set, 8-byte payloads.
    int GetFirmwareVersion_01(uint32_t& version);
    int CompareISPPassword_02(std::span<const uint8_t, 4> password);
    int SetEncryptionAlgorithm_03(uint8_t value);
    int EnableErase_04(uint16_t address, uint8_t value);
    int GetEraseResult_04();
    int EnableProgram_05(uint16_t address, uint16_t count);
    int GetCheckSum_06(uint16_t address, uint8_t area, uint16_t& sum);
    int ReturnUserMode_07();
    int SetCodeOption_08(uint32_t word0, uint32_t word1);
    // words.size() is the count, 2 or 4; any other count is RETURN_OUT_FAILED before
    // anything is sent. Word k is written as soon as part k passed its echo check.
    int GetCodeOption_09(std::span<uint32_t> words);

    // First command set, 64-byte payloads.
    int GetFirmwareVersion64_01(uint32_t& version, uint32_t& second);
    int CompareISPPassword64_02();
    // 4 or 32 data bytes; any other size is RETURN_OUT_FAILED before any wait or send.
    int SetEncryptionAlgorithm64_03(std::span<const uint8_t> data);
    int EnableErase64_04(uint16_t address, uint8_t value);
    int EnableProgram64_05(uint32_t address, uint16_t count);
    int GetCodeOption64_09(std::span<uint8_t, 32> block);

    // Second command set, 8-byte payloads, replies fetched by the 0x2A busy poll.
    int EnterISPMode_20();
    int GetFirmwareVersion_21(uint32_t& version);
    int CompareISPPassword_22(std::span<const uint8_t, 4> password);
    int SetEncryptionAlgorithm_23(uint8_t value);
    int EnableErase_24(uint16_t address, uint8_t value);
    int GetEraseResult_24();
    int EnableProgram_25(uint16_t address, uint16_t count);
    int GetCheckSum_26(uint16_t address, uint16_t& sum);
    int ReturnUserMode_27();
    int SetCodeOption_28(uint32_t word0, uint32_t word1);
    int GetCodeOption_29(std::span<uint32_t, 2> words);
    int EnableCheckData_2A(std::span<uint8_t, 8> reply);

  private:
    // How a command's reply arrives: read straight after it (first set), or fetched by
    // the Enable Check Data busy poll (second set).
    enum class Fetch { Direct, Poll };

    bool send(std::span<const uint8_t> payload);
    bool read(std::span<uint8_t> reply);
    int sendOnly(std::span<const uint8_t> payload);
    int fetchReply(Fetch fetch, std::span<uint8_t, 8> reply);
    // Send, wait (none for 0), fetch the reply, check its echo.
    int exchange(std::span<const uint8_t, 8> payload, int waitMs, Fetch fetch,
                 std::span<uint8_t, 8> reply);
    int ackedExchange(std::span<const uint8_t, 8> payload, int waitMs, Fetch fetch);
    int readVersion(uint8_t code, Fetch fetch, uint32_t& version);
    int eraseResult(uint8_t code, Fetch fetch);
    int checkSum(std::span<const uint8_t, 8> payload, int waitMs, Fetch fetch, uint16_t& sum);
    int setCodeOption(uint8_t code, int firstWaitMs, Fetch fetch, uint32_t word0, uint32_t word1);
    int getCodeOption(uint8_t code, int waitMs, Fetch fetch, std::span<uint32_t> words);
    // The 64-byte forms that answer: send the send buffer, wait, read into the reply
    // buffer, check the echo.
    int longExchange();

    HidDeviceTable& table_;
    Clock& clock_;
    // Zero at construction; the 64-byte forms write only their own bytes into it, so the
    // rest goes out as earlier commands left it.
    std::array<uint8_t, 64> sendBuffer_{};
    // The last whole reply of a 64-byte form that reads into it.
    std::array<uint8_t, 64> replyBuffer_{};
    uint16_t pid_ = 0x7300;
    uint16_t vid_ = kVendorId;
    int busyCount_ = 0;
};

}  // namespace kzisp
