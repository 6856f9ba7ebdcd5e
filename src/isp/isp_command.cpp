// First command set, 8-byte payloads, and the raw data packets of the program phase.
#include "isp/isp_command.h"

#include <algorithm>

#include "isp/isp_payload.h"

namespace kzisp {

using namespace isp_payload;

namespace {

bool isPacketSize(std::size_t size) {
    // The only two accepted packet sizes; 8 and 64 bytes per the header.
    return size == kShortSize || size == kLongSize;
}

}  // namespace

bool ISP_Command::SendData(std::span<const uint8_t> data) {
    // The size check comes first, so a refused size never reaches send.
    return isPacketSize(data.size()) && send(data);
}

bool ISP_Command::ReceiveData(std::span<uint8_t> buffer) {
    return isPacketSize(buffer.size()) && read(buffer);
}

int ISP_Command::GetFirmwareVersion_01(uint32_t& version) {
    // Direct fetch: the reply is read straight after the command, with no busy poll.
    return readVersion(0x01, Fetch::Direct, version);
}

int ISP_Command::CompareISPPassword_02(std::span<const uint8_t, 4> password) {
    ShortBuffer payload = shortPayload(0x02);
    std::copy(password.begin(), password.end(), payload.begin() + kParamAt);
    return ackedExchange(payload, kCommandWait, Fetch::Direct);
}

int ISP_Command::SetEncryptionAlgorithm_03(uint8_t value) {
    ShortBuffer payload = shortPayload(0x03);
    payload[7] = value;
    return ackedExchange(payload, kCommandWait, Fetch::Direct);
}

int ISP_Command::EnableErase_04(uint16_t address, uint8_t value) {
    // Send only; the reply is fetched later by GetEraseResult_04.
    return sendOnly(addressPayload(0x04, address, value));
}

int ISP_Command::GetEraseResult_04() {
    return eraseResult(0x04, Fetch::Direct);
}

int ISP_Command::EnableProgram_05(uint16_t address, uint16_t count) {
    // Unlike the 64-byte form, the address here is 16 bits wide.
    return ackedExchange(addressPayload(0x05, address, count), kCommandWait, Fetch::Direct);
}

int ISP_Command::GetCheckSum_06(uint16_t address, uint8_t area, uint16_t& sum) {
    ShortBuffer payload = shortPayload(0x06, area);
    storeLe16(payload, kParamAt, address);
    // A fixed checksum wait, where the second set uses kCheckSumWaitSet2.
    return checkSum(payload, kCheckSumWait, Fetch::Direct, sum);
}

int ISP_Command::ReturnUserMode_07() {
    return sendOnly(shortPayload(0x07));
}

int ISP_Command::SetCodeOption_08(uint32_t word0, uint32_t word1) {
    // kNoWait means part 0 is read right after it is sent; part 1 still gets the commit wait.
    return setCodeOption(0x08, kNoWait, Fetch::Direct, word0, word1);
}

int ISP_Command::GetCodeOption_09(std::span<uint32_t> words) {
    // The device has two or four option words; any other count is a caller's mistake
    // and must not reach the device.
    if (words.size() != 2 && words.size() != 4) return RETURN_OUT_FAILED;
    // Each part's reply is read right after its send, with no delay.
    return getCodeOption(0x09, kNoWait, Fetch::Direct, words);
}

}  // namespace kzisp
