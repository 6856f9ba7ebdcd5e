// The commands of both sets in their 8-byte form, and the 64-byte forms that share their
// parameters (password, erase, program).
#include <algorithm>

#include "isp/isp_client.h"
#include "isp/isp_payload.h"

namespace kzisp {

using namespace isp_payload;

// The second command set is used whatever the caller's set. Only EchoMismatch triggers the retry,
// which resends the same payload; Ok or a send or read failure returns from the first exchange,
// and the retry's result is returned as is, even another mismatch.
IspResult IspClient::enterIspMode() {
    const CommandSet& set = kSecondCommandSet;
    const ShortBuffer payload = shortPayload(set.opcode(IspCommand::EnterIspMode));
    ShortBuffer reply{};
    const IspResult first = exchange(set, payload, kCommandWait, reply);
    if (first != IspResult::EchoMismatch) return first;
    return exchange(set, payload, kCommandWait, reply);
}

IspResult IspClient::getFirmwareVersion(const CommandSet& set, uint32_t& version) {
    const ShortBuffer payload = shortPayload(set.opcode(IspCommand::GetFirmwareVersion));
    ShortBuffer reply{};
    const IspResult result = exchange(set, payload, kCommandWait, reply);
    // `version` is written only on Ok, so after any failure the caller's variable keeps its old
    // value.
    if (result == IspResult::Ok) version = loadLe32(reply, kParamAt);
    return result;
}

IspResult IspClient::comparePassword(const CommandSet& set, std::span<const uint8_t, 4> password) {
    // The Long form drops `password` entirely; the 8-byte form puts the four bytes at kParamAt and
    // also requires the acknowledgement.
    if (set.form == PayloadForm::Long) return comparePasswordLong();
    ShortBuffer payload = shortPayload(set.opcode(IspCommand::ComparePassword));
    std::copy(password.begin(), password.end(), payload.begin() + kParamAt);
    return ackedExchange(set, payload, kCommandWait);
}

IspResult IspClient::setEncryptionAlgorithm(const CommandSet& set, uint8_t value) {
    // No Long branch here: the 8-byte payload is built whatever the set's form, with `value` in
    // its last byte.
    ShortBuffer payload = shortPayload(set.opcode(IspCommand::SetEncryptionAlgorithm));
    payload[7] = value;
    return ackedExchange(set, payload, kCommandWait);
}

IspResult IspClient::enableErase(const CommandSet& set, uint16_t address, uint8_t value) {
    if (set.form == PayloadForm::Long) return enableEraseLong(address, value);
    // No wait and no read; the chip's answer comes only after the erase and must be fetched with
    // getEraseResult.
    return sendOnly(addressPayload(set.opcode(IspCommand::EnableErase), address, value));
}

// Enable Erase answers only after the erase, so its reply is fetched without a command.
IspResult IspClient::getEraseResult(const CommandSet& set) {
    ShortBuffer reply{};
    // The set decides whether this is a plain read or the Enable Check Data poll.
    const IspResult fetched = fetchReply(set, reply);
    if (fetched != IspResult::Ok) return fetched;
    // The echo is compared with a parameterless Enable Erase payload, since no command is sent for
    // this reply.
    const ShortBuffer erase = shortPayload(set.opcode(IspCommand::EnableErase));
    return thenAck(checkEcho(reply, erase), reply);
}

IspResult IspClient::enableProgram(const CommandSet& set, uint32_t address, uint16_t count) {
    if (set.form == PayloadForm::Long) return enableProgramLong(address, count);
    // The 8-byte form keeps only the low 16 bits of `address`: 0x12345 goes out as 0x2345.
    const ShortBuffer payload = addressPayload(set.opcode(IspCommand::EnableProgram),
                                               static_cast<uint16_t>(address), count);
    return ackedExchange(set, payload, kCommandWait);
}

IspResult IspClient::getCheckSum(const CommandSet& set, uint16_t address, uint8_t area,
                                 uint16_t& sum) {
    ShortBuffer payload = shortPayload(set.opcode(IspCommand::GetCheckSum), area);
    storeLe16(payload, kParamAt, address);
    ShortBuffer reply{};
    // The wait is the set's own checksum wait rather than the common command wait.
    IspResult result = exchange(set, payload, set.checkSumWaitMs, reply);
    // The checksum acknowledgement is checked only after the echo passed, and `sum` is written
    // only when both pass.
    if (result == IspResult::Ok) result = checkSumAck(reply);
    if (result == IspResult::Ok) sum = loadLe16(reply, kSumAt);
    return result;
}

IspResult IspClient::returnUserMode(const CommandSet& set) {
    return sendOnly(shortPayload(set.opcode(IspCommand::ReturnUserMode)));
}

IspResult IspClient::setCodeOption(const CommandSet& set, uint32_t word0, uint32_t word1) {
    const uint8_t code = set.opcode(IspCommand::SetCodeOption);
    ShortBuffer part0 = shortPayload(code, 0);
    storeLe32(part0, kParamAt, word0);
    // A failed first part stops the command before the second part is sent.
    const IspResult first = ackedExchange(set, part0, set.codeOptionPartWaitMs);
    if (first != IspResult::Ok) return first;
    // The device commits the option words after the second part; give it longer.
    ShortBuffer part1 = shortPayload(code, 1);
    storeLe32(part1, kParamAt, word1);
    return ackedExchange(set, part1, kCodeOptionCommitWait);
}

IspResult IspClient::getCodeOption(const CommandSet& set, std::span<uint32_t> words) {
    // The device has two or four option words; any other count is a caller's mistake and
    // must not reach the device.
    if (words.size() != 2 && words.size() != 4) return IspResult::SendFailed;
    // Part k carries its index in the payload, so a count of 4 sends parts 0 to 3. Only the echo
    // is checked, not an acknowledgement, and the first failure returns with later words
    // untouched.
    for (std::size_t part = 0; part < words.size(); ++part) {
        const ShortBuffer payload =
            shortPayload(set.opcode(IspCommand::GetCodeOption), static_cast<uint8_t>(part));
        ShortBuffer reply{};
        const IspResult result = exchange(set, payload, set.codeOptionPartWaitMs, reply);
        if (result != IspResult::Ok) return result;
        words[part] = loadLe32(reply, kParamAt);
    }
    return IspResult::Ok;
}

}  // namespace kzisp
