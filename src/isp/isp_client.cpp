// The transport and the exchange shapes both command sets share. The first set reads its
// reply straight after the command; the second set fetches it with the Enable Check Data
// poll. Every other step (framing, waits, echo and acknowledgement checks) is the same.
#include "isp/isp_client.h"

#include "hid/hid_device.h"
#include "isp/isp_payload.h"
#include "timing/clock.h"

namespace kzisp {

using namespace isp_payload;

namespace {

constexpr uint8_t kPacketAck = 0xFA;
constexpr int kPacketAckReads = 3;

bool isPacketSize(std::size_t size) {
    return size == kShortSize || size == kLongSize;
}

}  // namespace

IspClient::IspClient(HidDevice& device, Clock& clock) : device_(device), clock_(clock) {}

void IspClient::ispDelay(int ms) {
    clock_.ispDelay(ms);
}

bool IspClient::noted(HidStatus status) {
    lastTransfer_ = std::move(status);
    return lastTransfer_.ok();
}

bool IspClient::send(std::span<const uint8_t> payload) {
    return noted(device_.setFeature(payload));
}

bool IspClient::read(std::span<uint8_t> reply) {
    return noted(device_.getFeature(reply));
}

bool IspClient::sendData(std::span<const uint8_t> data) {
    return isPacketSize(data.size()) && send(data);
}

bool IspClient::receiveData(std::span<uint8_t> buffer) {
    return isPacketSize(buffer.size()) && read(buffer);
}

// Every read gets a fresh buffer, so a read that fails can never show an earlier packet's
// acknowledgement.
bool IspClient::packetAcknowledged() {
    for (int attempt = 0; attempt < kPacketAckReads; ++attempt) {
        ShortBuffer reply{};
        if (receiveData(reply) && reply[0] == kPacketAck) return true;
    }
    return false;
}

IspResult IspClient::sendOnly(std::span<const uint8_t> payload) {
    return send(payload) ? IspResult::Ok : IspResult::SendFailed;
}

IspResult IspClient::enableCheckData(std::span<uint8_t, 8> reply) {
    if (!send(shortPayload(kSecondCommandSet.opcode(IspCommand::EnableCheckData))))
        return IspResult::SendFailed;
    busyCount_ = 0;
    for (;;) {
        ispDelay(kPollWait);
        if (!read(reply)) return IspResult::ReadFailed;
        if (loadLe32(reply, kParamAt) != kBusyStatus) break;
        if (++busyCount_ >= kBusyPollLimit) break;
    }
    return IspResult::Ok;
}

IspResult IspClient::fetchReply(const CommandSet& set, std::span<uint8_t, 8> reply) {
    if (set.fetch == ReplyFetch::BusyPoll) return enableCheckData(reply);
    return read(reply) ? IspResult::Ok : IspResult::ReadFailed;
}

IspResult IspClient::exchange(const CommandSet& set, std::span<const uint8_t, 8> payload,
                              int waitMs, std::span<uint8_t, 8> reply) {
    if (!send(payload)) return IspResult::SendFailed;
    if (waitMs != kNoWait) ispDelay(waitMs);
    const IspResult fetched = fetchReply(set, reply);
    if (fetched != IspResult::Ok) return fetched;
    return checkEcho(reply, payload);
}

IspResult IspClient::ackedExchange(const CommandSet& set, std::span<const uint8_t, 8> payload,
                                   int waitMs) {
    ShortBuffer reply{};
    return thenAck(exchange(set, payload, waitMs, reply), reply);
}

}  // namespace kzisp
