// Private to the isp module: the byte layout of command payloads and the reply checks,
// kept in one place so that every operation frames and judges its exchange the same way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "bytes/little_endian.h"
#include "isp/isp_result.h"

namespace kzisp::isp_payload {

inline constexpr std::size_t kShortSize = 8;
inline constexpr std::size_t kLongSize = 64;

using ShortBuffer = std::array<uint8_t, kShortSize>;
using LongBuffer = std::array<uint8_t, kLongSize>;

// Waits of the exchanges, in milliseconds (the ones that differ by set are in CommandSet).
inline constexpr int kNoWait = 0;
inline constexpr int kCommandWait = 5;
inline constexpr int kLongFormWait = 10;
inline constexpr int kPollWait = 10;
inline constexpr int kCodeOptionCommitWait = 50;

// Byte offsets of the payload and reply fields.
inline constexpr std::size_t kParamAt = 4;         // first parameter byte, status word
inline constexpr std::size_t kSumAt = 6;           // checksum in a Get Check Sum reply
inline constexpr std::size_t kVersion64At = 8;     // two words in the 64-byte version reply
inline constexpr std::size_t kCodeBlockSize = 32;  // 64-byte Get Code Option block

// Bytes 0..3 of every command: code, AA 55, sequence byte.
inline void writeHeader(std::span<uint8_t> payload, uint8_t code, uint8_t sequence = 0) {
    payload[0] = code;
    payload[1] = 0xAA;
    payload[2] = 0x55;
    payload[3] = sequence;
}

inline ShortBuffer shortPayload(uint8_t code, uint8_t sequence = 0) {
    ShortBuffer payload{};
    writeHeader(payload, code, sequence);
    return payload;
}

// Commands whose parameters are a 16-bit address and a 16-bit value (a byte value
// leaves byte 7 zero).
inline ShortBuffer addressPayload(uint8_t code, uint16_t address, uint16_t value) {
    ShortBuffer payload = shortPayload(code);
    storeLe16(payload, kParamAt, address);
    storeLe16(payload, kParamAt + 2, value);
    return payload;
}

// The reply must repeat bytes 0..3 of the command it answers.
inline IspResult checkEcho(std::span<const uint8_t> reply, std::span<const uint8_t> payload) {
    return loadLe32(reply, 0) == loadLe32(payload, 0) ? IspResult::Ok : IspResult::EchoMismatch;
}

inline IspResult checkAck(std::span<const uint8_t> reply) {
    return loadLe32(reply, kParamAt) == kAckStatus ? IspResult::Ok : IspResult::NotAcknowledged;
}

// Get Check Sum acknowledges with the low half of kAckStatus only; the sum takes the rest.
inline IspResult checkSumAck(std::span<const uint8_t> reply) {
    return reply[kParamAt] == 0xFA && reply[kParamAt + 1] == 0xFA ? IspResult::Ok
                                                                  : IspResult::NotAcknowledged;
}

// Runs the acknowledgement check only after the exchange itself succeeded.
inline IspResult thenAck(IspResult result, std::span<const uint8_t> reply) {
    return result == IspResult::Ok ? checkAck(reply) : result;
}

}  // namespace kzisp::isp_payload
