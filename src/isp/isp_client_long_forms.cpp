// The 64-byte forms of the first set. All but Get Code Option build in the persistent send
// buffer and write only their own bytes; the rest keeps what earlier commands left.
#include <algorithm>

#include "isp/isp_client.h"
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

uint8_t opcode(IspCommand command) {
    return kLongCommandSet.opcode(command);
}

}  // namespace

IspResult IspClient::longExchange() {
    if (!send(sendBuffer_)) return IspResult::SendFailed;
    ispDelay(kLongFormWait);
    // Read into a fresh buffer so that a report shorter than 64 bytes leaves zeros, not an
    // older reply's bytes, where the device sent nothing.
    LongBuffer reply{};
    if (!read(reply)) return IspResult::ReadFailed;
    replyBuffer_ = reply;
    return checkEcho(replyBuffer_, sendBuffer_);
}

IspResult IspClient::getFirmwareVersionLong(uint32_t& version, uint32_t& securityGroup) {
    writeHeader(sendBuffer_, opcode(IspCommand::GetFirmwareVersion));
    const IspResult result = longExchange();
    if (result != IspResult::Ok) return result;
    version = loadLe32(replyBuffer_, kVersion64At);
    securityGroup = loadLe32(replyBuffer_, kVersion64At + 4);
    return IspResult::Ok;
}

IspResult IspClient::comparePasswordLong() {
    writeHeader(sendBuffer_, opcode(IspCommand::ComparePassword));
    clearBytes(sendBuffer_, 6, 10);
    ispDelay(kLongFormWait);
    ispDelay(kLongFormWait);
    return sendOnly(sendBuffer_);
}

IspResult IspClient::setEncryptionAlgorithmLong(std::span<const uint8_t> data) {
    if (data.size() != kShortKeySize && data.size() != kCodeBlockSize) return IspResult::SendFailed;
    writeHeader(sendBuffer_, opcode(IspCommand::SetEncryptionAlgorithm));
    std::copy(data.begin(), data.end(), sendBuffer_.begin() + kParamAt);
    if (data.size() == kShortKeySize)
        clearBytes(sendBuffer_, kParamAt + kShortKeySize, kShortKeyPadEnd);
    ispDelay(kLongFormWait);
    ispDelay(kLongFormWait);
    return sendOnly(sendBuffer_);
}

IspResult IspClient::enableEraseLong(uint16_t address, uint8_t value) {
    writeHeader(sendBuffer_, opcode(IspCommand::EnableErase));
    storeLe16(sendBuffer_, kParamAt, address);
    storeLe16(sendBuffer_, kParamAt + 2, 0);
    storeLe16(sendBuffer_, kParamAt + 4, value);
    ispDelay(kLongFormWait);
    return sendOnly(sendBuffer_);
}

IspResult IspClient::enableProgramLong(uint32_t address, uint16_t count) {
    writeHeader(sendBuffer_, opcode(IspCommand::EnableProgram));
    storeLe32(sendBuffer_, kParamAt, address);
    storeLe16(sendBuffer_, kParamAt + 4, count);
    return thenAck(longExchange(), replyBuffer_);
}

IspResult IspClient::getCodeOptionLong(std::span<uint8_t, 32> block) {
    LongBuffer payload{};
    writeHeader(payload, opcode(IspCommand::GetCodeOption));
    if (!send(payload)) return IspResult::SendFailed;
    LongBuffer reply{};
    if (!read(reply)) return IspResult::ReadFailed;
    const IspResult result = checkEcho(reply, payload);
    if (result != IspResult::Ok) return result;
    const auto first = reply.begin() + kParamAt;
    std::copy(first, first + kCodeBlockSize, block.begin());
    return IspResult::Ok;
}

}  // namespace kzisp
