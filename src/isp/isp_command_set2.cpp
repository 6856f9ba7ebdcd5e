// Second command set: 8-byte payloads whose replies are fetched by the Enable Check Data
// (0x2A) busy poll.
#include <algorithm>

#include "isp/isp_command.h"
#include "isp/isp_payload.h"

namespace kzisp {

using namespace isp_payload;

int ISP_Command::EnableCheckData_2A(std::span<uint8_t, 8> reply) {
    if (!send(shortPayload(0x2A))) return RETURN_OUT_FAILED;
    busyCount_ = 0;
    for (;;) {
        IspDelay(kPollWait);
        if (!read(reply)) return RETURN_IN_FAILED;
        if (loadLe32(reply, kParamAt) != ISP_BUSY) break;
        if (++busyCount_ >= kBusyPollLimit) break;
    }
    // A reply still busy after the last poll is left for the caller's checks to judge.
    return RETURN_OK;
}

int ISP_Command::EnterISPMode_20() {
    const ShortBuffer payload = shortPayload(0x20);
    ShortBuffer reply{};
    const int first = exchange(payload, kCommandWait, Fetch::Poll, reply);
    // A device just switched into its boot loader may still answer with stale data once.
    if (first != RETURN_HEADER_FAILED) return first;
    return exchange(payload, kCommandWait, Fetch::Poll, reply);
}

int ISP_Command::GetFirmwareVersion_21(uint32_t& version) {
    return readVersion(0x21, Fetch::Poll, version);
}

int ISP_Command::CompareISPPassword_22(std::span<const uint8_t, 4> password) {
    ShortBuffer payload = shortPayload(0x22);
    std::copy(password.begin(), password.end(), payload.begin() + kParamAt);
    return ackedExchange(payload, kCommandWait, Fetch::Poll);
}

int ISP_Command::SetEncryptionAlgorithm_23(uint8_t value) {
    ShortBuffer payload = shortPayload(0x23);
    payload[7] = value;
    return ackedExchange(payload, kCommandWait, Fetch::Poll);
}

int ISP_Command::EnableErase_24(uint16_t address, uint8_t value) {
    return sendOnly(addressPayload(0x24, address, value));
}

int ISP_Command::GetEraseResult_24() {
    return eraseResult(0x24, Fetch::Poll);
}

int ISP_Command::EnableProgram_25(uint16_t address, uint16_t count) {
    return ackedExchange(addressPayload(0x25, address, count), kCommandWait, Fetch::Poll);
}

int ISP_Command::GetCheckSum_26(uint16_t address, uint16_t& sum) {
    return checkSum(addressPayload(0x26, address, 0), kCheckSumWaitSet2, Fetch::Poll, sum);
}

int ISP_Command::ReturnUserMode_27() {
    return sendOnly(shortPayload(0x27));
}

int ISP_Command::SetCodeOption_28(uint32_t word0, uint32_t word1) {
    return setCodeOption(0x28, kCommandWait, Fetch::Poll, word0, word1);
}

int ISP_Command::GetCodeOption_29(std::span<uint32_t, 2> words) {
    return getCodeOption(0x29, kCommandWait, Fetch::Poll, words);
}

}  // namespace kzisp
