// The exchange shapes both command sets share. The first set reads its reply straight
// after the command; the second set fetches it with the Enable Check Data poll. Every
// other step (framing, waits, echo and acknowledgement checks) is the same.
#include "hid/hid_device_table.h"
#include "isp/isp_command.h"
#include "isp/isp_payload.h"
#include "timing/clock.h"

namespace kzisp {

using namespace isp_payload;

namespace {
constexpr uint32_t kIspEntry = 0;  // the device search puts the target in entry 0
}  // namespace

ISP_Command::ISP_Command(HidDeviceTable& table, Clock& clock) : table_(table), clock_(clock) {}

void ISP_Command::SetDeviceIds(uint16_t vid, uint16_t pid) {
    vid_ = vid;
    pid_ = pid;
}

void ISP_Command::IspDelay(int ms) {
    clock_.IspDelay(ms);
}

bool ISP_Command::send(std::span<const uint8_t> payload) {
    return table_.setFeature(kIspEntry, payload);
}

bool ISP_Command::read(std::span<uint8_t> reply) {
    return table_.getFeature(kIspEntry, reply);
}

int ISP_Command::sendOnly(std::span<const uint8_t> payload) {
    return send(payload) ? RETURN_OK : RETURN_OUT_FAILED;
}

int ISP_Command::fetchReply(Fetch fetch, std::span<uint8_t, 8> reply) {
    if (fetch == Fetch::Poll) return EnableCheckData_2A(reply);
    return read(reply) ? RETURN_OK : RETURN_IN_FAILED;
}

int ISP_Command::exchange(std::span<const uint8_t, 8> payload, int waitMs, Fetch fetch,
                          std::span<uint8_t, 8> reply) {
    if (!send(payload)) return RETURN_OUT_FAILED;
    if (waitMs != kNoWait) IspDelay(waitMs);
    const int fetched = fetchReply(fetch, reply);
    if (fetched != RETURN_OK) return fetched;
    return checkEcho(reply, payload);
}

int ISP_Command::ackedExchange(std::span<const uint8_t, 8> payload, int waitMs, Fetch fetch) {
    ShortBuffer reply{};
    return thenAck(exchange(payload, waitMs, fetch, reply), reply);
}

int ISP_Command::readVersion(uint8_t code, Fetch fetch, uint32_t& version) {
    const ShortBuffer payload = shortPayload(code);
    ShortBuffer reply{};
    const int result = exchange(payload, kCommandWait, fetch, reply);
    if (result == RETURN_OK) version = loadLe32(reply, kParamAt);
    return result;
}

// Enable Erase answers only after the erase, so its reply is fetched without a command.
int ISP_Command::eraseResult(uint8_t code, Fetch fetch) {
    ShortBuffer reply{};
    const int fetched = fetchReply(fetch, reply);
    if (fetched != RETURN_OK) return fetched;
    return thenAck(checkEcho(reply, shortPayload(code)), reply);
}

int ISP_Command::checkSum(std::span<const uint8_t, 8> payload, int waitMs, Fetch fetch,
                          uint16_t& sum) {
    ShortBuffer reply{};
    int result = exchange(payload, waitMs, fetch, reply);
    if (result == RETURN_OK) result = checkSumAck(reply);
    if (result == RETURN_OK) sum = loadLe16(reply, kSumAt);
    return result;
}

int ISP_Command::setCodeOption(uint8_t code, int firstWaitMs, Fetch fetch, uint32_t word0,
                               uint32_t word1) {
    ShortBuffer part0 = shortPayload(code, 0);
    storeLe32(part0, kParamAt, word0);
    const int first = ackedExchange(part0, firstWaitMs, fetch);
    if (first != RETURN_OK) return first;
    // The device commits the option words after the second part; give it longer.
    ShortBuffer part1 = shortPayload(code, 1);
    storeLe32(part1, kParamAt, word1);
    return ackedExchange(part1, kCodeOptionCommitWait, fetch);
}

int ISP_Command::getCodeOption(uint8_t code, int waitMs, Fetch fetch, std::span<uint32_t> words) {
    for (std::size_t part = 0; part < words.size(); ++part) {
        const ShortBuffer payload = shortPayload(code, static_cast<uint8_t>(part));
        ShortBuffer reply{};
        const int result = exchange(payload, waitMs, fetch, reply);
        if (result != RETURN_OK) return result;
        words[part] = loadLe32(reply, kParamAt);
    }
    return RETURN_OK;
}

}  // namespace kzisp
