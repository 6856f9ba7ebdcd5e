// First command set, 64-byte payloads. All but Get Code Option build in the persistent
// send buffer and write only their own bytes; the rest keeps what earlier commands left.
#include <algorithm>

#include "isp/isp_command.h"
#include "isp/isp_payload.h"

namespace kzisp {

using namespace isp_payload;

namespace {

constexpr std::size_t kShortKeySize = 4;
constexpr std::size_t kShortKeyPadEnd = 13;  // bytes 8..12 cleared after a 4-byte key

void clearBytes(std::span<uint8_t> bytes, std::size_t from, std::size_t to) {
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(from),
              bytes.begin() + static_cast<std::ptrdiff_t>(to), uint8_t{0});
}

}  // namespace

int ISP_Command::longExchange() {
    if (!send(sendBuffer_)) return RETURN_OUT_FAILED;
    IspDelay(kLongFormWait);
    // Read into a fresh buffer so that a report shorter than 64 bytes leaves zeros, not
    // an older reply's bytes, where the device sent nothing.
    LongBuffer reply{};
    if (!read(reply)) return RETURN_IN_FAILED;
    replyBuffer_ = reply;
    return checkEcho(replyBuffer_, sendBuffer_);
}

int ISP_Command::GetFirmwareVersion64_01(uint32_t& version, uint32_t& second) {
    writeHeader(sendBuffer_, 0x01);
    const int result = longExchange();
    if (result != RETURN_OK) return result;
    version = loadLe32(replyBuffer_, kVersion64At);
    second = loadLe32(replyBuffer_, kVersion64At + 4);
    return RETURN_OK;
}

int ISP_Command::CompareISPPassword64_02() {
    writeHeader(sendBuffer_, 0x02);
    clearBytes(sendBuffer_, 6, 10);
    IspDelay(kLongFormWait);
    IspDelay(kLongFormWait);
    return sendOnly(sendBuffer_);
}

int ISP_Command::SetEncryptionAlgorithm64_03(std::span<const uint8_t> data) {
    if (data.size() != kShortKeySize && data.size() != kCodeBlockSize) return RETURN_OUT_FAILED;
    writeHeader(sendBuffer_, 0x03);
    std::copy(data.begin(), data.end(), sendBuffer_.begin() + kParamAt);
    if (data.size() == kShortKeySize)
        clearBytes(sendBuffer_, kParamAt + kShortKeySize, kShortKeyPadEnd);
    IspDelay(kLongFormWait);
    IspDelay(kLongFormWait);
    return sendOnly(sendBuffer_);
}

int ISP_Command::EnableErase64_04(uint16_t address, uint8_t value) {
    writeHeader(sendBuffer_, 0x04);
    storeLe16(sendBuffer_, kParamAt, address);
    storeLe16(sendBuffer_, kParamAt + 2, 0);
    storeLe16(sendBuffer_, kParamAt + 4, value);
    IspDelay(kLongFormWait);
    return sendOnly(sendBuffer_);
}

int ISP_Command::EnableProgram64_05(uint32_t address, uint16_t count) {
    writeHeader(sendBuffer_, 0x05);
    storeLe32(sendBuffer_, kParamAt, address);
    storeLe16(sendBuffer_, kParamAt + 4, count);
    return thenAck(longExchange(), replyBuffer_);
}

int ISP_Command::GetCodeOption64_09(std::span<uint8_t, 32> block) {
    LongBuffer payload{};
    writeHeader(payload, 0x09);
    if (!send(payload)) return RETURN_OUT_FAILED;
    LongBuffer reply{};
    if (!read(reply)) return RETURN_IN_FAILED;
    const int result = checkEcho(reply, payload);
    if (result != RETURN_OK) return result;
    const auto first = reply.begin() + kParamAt;
    std::copy(first, first + kCodeBlockSize, block.begin());
    return RETURN_OK;
}

}  // namespace kzisp
