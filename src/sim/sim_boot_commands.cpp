// The command handlers of the simulated boot loader, one per protocol command. The second
// set's handlers are the first set's (code − 0x20) with the reply fetched by 0x2A.
#include <algorithm>

#include "bytes/little_endian.h"
#include "sim/sim_boot_protocol.h"

namespace kzisp {

namespace {

// Reads past the end of a short command give zeros rather than leaving the buffer.
uint32_t get16(std::span<const uint8_t> p, std::size_t at) {
    // Both bytes must be present: with 6 bytes, offset 4 reads bytes 4 and 5, while offset 5 gives
    // 0 rather than half a word.
    return at + 1 < p.size() ? loadLe16(p, at) : 0;
}

// Low half first, so bytes 78 56 34 12 give 0x12345678; a missing high half reads as zero.
uint32_t get32(std::span<const uint8_t> p, std::size_t at) {
    return get16(p, at) | get16(p, at + 2) << 16;
}

// Stores the 16-bit sum little-endian at `at` and records that offset in the readout.
SimReadout withSum(SimReadout r, std::size_t at, uint16_t sum) {
    storeLe16(r.payload, at, sum);
    r.sumOffset = static_cast<int>(at);
    return r;
}

// Version and code option replies carry their word where others carry the status.
SimReadout dataReply(SimReadout r) {
    r.statusIsData = true;
    return r;
}

}  // namespace

// Two layouts: without forms64_ the version word goes where the status would be, flagged as data;
// with it, an ack status, the version at bytes 8..11 and the security group from byte 12.
void SimBootProtocol::getFirmwareVersion(std::span<const uint8_t> p) {
    if (!forms64_) {
        reply(dataReply(statusReply(p, versionWord())), secondSet_);
        return;
    }
    SimReadout r = statusReply(p, kAck);
    storeLe32(r.payload, 8, versionWord());
    std::copy(security_.begin(), security_.end(), r.payload.begin() + 12);
    reply(std::move(r), false);
}

void SimBootProtocol::comparePassword(std::span<const uint8_t> p) {
    if (forms64_) {  // carries no password and gets no reply
        // Nonzero bytes are recorded as a protocol error, but the command is still taken.
        if (get32(p, 6) != 0 || get16(p, 8) != 0)
            error("Compare ISP Password 64: bytes 6..9 not 0");
        pending_.reset();
        return;
    }
    // The password is compared from byte 4 on; each compare sets unlocked_ afresh, so a wrong one
    // clears an earlier unlock.
    unlocked_ = std::equal(config_.password.begin(), config_.password.end(), p.begin() + 4);
    replyStatus(p, unlocked_);
}

void SimBootProtocol::setEncryption(std::span<const uint8_t> p) {
    if (forms64_) {  // the security group's s[2], s[3]; no reply
        // Bytes missing from a short command are stored as 0.
        security_[2] = p.size() > 6 ? p[6] : 0;
        security_[3] = p.size() > 7 ? p[7] : 0;
        pending_.reset();
        return;
    }
    if (block32_) {
        pending_.reset();
        if (needsUnlock(p)) return;
        // The block needs its 4 header bytes plus kBlockSize data bytes.
        if (p.size() < 4 + kBlockSize) {
            error("Set Encryption Algorithm 64: short block");
            return;
        }
        // Written straight into flash at kBlockOffset, the same block getCodeOption returns in the
        // block32_ form.
        flash_.write(kBlockOffset, p.subspan(4, kBlockSize));
        pending_.reset();
        return;
    }
    if (needsUnlock(p)) return;
    replyStatus(p, true);
}

void SimBootProtocol::enableErase(std::span<const uint8_t> p) {
    if (needsUnlock(p)) return;
    const uint32_t address = get16(p, 4);
    // In the 64 form the value is byte 8 (0 when short), otherwise byte 6.
    const uint8_t value = forms64_ ? p.size() > 8 ? p[8] : 0 : p[6];
    bool ok = true;
    // Address 0 erases the main memory only when the value equals the low byte of
    // memory_.eraseCount; any other address is a page erase at address * unit_, needing value 1,
    // an unprotected chip and a successful erasePage.
    if (address == 0) {
        const uint8_t expected = static_cast<uint8_t>(memory_.eraseCount);
        ok = value == expected;
        if (ok) flash_.eraseMain();
        if (!ok) error("Enable Erase value " + hex(value) + ", expected " + hex(expected));
    } else if (value != 1 || chipProtected() || !flash_.erasePage(address * unit_)) {
        ok = false;
        error("page erase at " + hex(address) + " refused (value " + hex(value) +
              (chipProtected() ? ", chip protected)" : ")"));
    }
    if (forms64_) {
        // The 64 form replies with the word sum of the whole memory at bytes 8..9, on refusal as
        // well.
        reply(withSum(statusReply(p, ok ? kAck : kSimNak), 8, flash_.wordSum(memory_.size)), false);
        return;
    }
    replyStatus(p, ok);
}

void SimBootProtocol::enableProgram(std::span<const uint8_t> p) {
    if (needsUnlock(p)) return;
    // The 64 form takes a 32-bit address at byte 4 and the count at byte 8; the other takes both
    // as 16-bit words at bytes 4 and 6.
    const uint64_t address = forms64_ ? get32(p, 4) : get16(p, 4);
    const uint64_t count = forms64_ ? get16(p, 8) : get16(p, 6);
    // Computed in 64 bits so the products cannot wrap before the range check; e.g. address 0x10
    // and count 4 with unit_ and packetSize_ of 0x40 give offset 0x400 and length 0x100.
    const uint64_t offset = address * unit_;
    const uint64_t length = count * packetSize_;
    if (!flash_.inRange(offset, length) || flash_.touchesReserved(offset, length)) {
        error("Enable Program at " + hex(static_cast<uint32_t>(address)) + " count " +
              hex(static_cast<uint32_t>(count)) + " leaves the programmable memory");
        replyStatus(p, false);
        return;
    }
    // The second set's data follow the poll that fetches this reply.
    (secondSet_ ? deferredPackets_ : packetsLeft_) = static_cast<uint32_t>(count);
    // Narrowed to 32 bits only after the range check has passed.
    writeOffset_ = static_cast<uint32_t>(offset);
    // The header is kept so the final 64-form ack in takeData is built from this command and not
    // from the last data packet.
    std::copy_n(p.begin(), 4, programHeader_.begin());
    replyStatus(p, true);
}

// A short packet still advances the offset and the count, keeping later packets aligned with the
// host's count.
void SimBootProtocol::takeData(std::span<const uint8_t> p) {
    if (p.size() < packetSize_) {
        error("short data packet");
    } else {
        flash_.write(writeOffset_, p.first(packetSize_));
    }
    writeOffset_ += packetSize_;
    --packetsLeft_;
    // The second set acks every packet with eight 0xFA status bytes; the 64 form replies once,
    // after the last packet, with the memory sum; otherwise no reply is left.
    if (secondSet_) {
        SimReadout ack;
        ack.payload.assign(kReplySize, 0);
        std::fill_n(ack.payload.begin(), 8, uint8_t{0xFA});
        ack.statusOffset = 0;
        ack.statusLength = 8;
        reply(std::move(ack), false);
    } else if (forms64_ && packetsLeft_ == 0) {
        const uint16_t sum = flash_.wordSum(memory_.size);
        reply(withSum(statusReply(programHeader_, kAck), 8, sum), false);
    } else {
        pending_.reset();
    }
}

void SimBootProtocol::getCheckSum(std::span<const uint8_t> p) {
    const uint8_t area = p[3];
    const uint32_t offset = get16(p, 4) * unit_;
    // Area 0 and 1 are accepted in the first set, only area 0 in the second.
    if (area > 1 || (secondSet_ && area != 0)) {
        error("Get Check Sum area " + hex(area));
        replyStatus(p, false);
        return;
    }
    const uint16_t sum = area == 0 ? flash_.area0Sum(offset) : flash_.area1Sum(offset);
    // The sum goes at bytes 6..7 of an ack.
    SimReadout r = withSum(statusReply(p, kAck), 6, sum);
    r.statusLength = 2;
    reply(std::move(r), secondSet_);
}

void SimBootProtocol::returnUserMode(std::span<const uint8_t>) {
    pending_.reset();
    returnToUser_ = true;
}

// Each of the two parts is a 4-byte word at codeOptionOffset_ + 4 * part, so part 1 is written 4
// bytes past the offset.
void SimBootProtocol::setCodeOption(std::span<const uint8_t> p) {
    if (needsUnlock(p)) return;
    const uint8_t part = p[3];
    if (!hasCodeOption_ || part > 1 || chipProtected()) {
        error("Set Code Option part " + hex(part) +
              (chipProtected() ? " on a protected chip" : ""));
        replyStatus(p, false);
        return;
    }
    flash_.write(codeOptionOffset_ + 4u * part, p.subspan(4, 4));
    replyStatus(p, true);
}

void SimBootProtocol::getCodeOption(std::span<const uint8_t> p) {
    // The block32_ form returns the whole block from payload byte 4, with a status of 0 marked as
    // data.
    if (block32_) {
        SimReadout r = dataReply(statusReply(p, 0));
        const auto block = flash_.bytes().subspan(kBlockOffset, kBlockSize);
        std::copy(block.begin(), block.end(), r.payload.begin() + 4);
        reply(std::move(r), false);
        return;
    }
    const uint8_t part = p[3];
    const uint32_t parts = codeOption16_ ? 4 : 2;
    // The 16-byte form has four parts starting 8 bytes before codeOptionOffset_, so part 3 reads
    // codeOptionOffset_ + 4; the other form has two parts starting at it.
    const uint32_t start = codeOption16_ ? codeOptionOffset_ - 8 : codeOptionOffset_;
    if (!hasCodeOption_ || part >= parts || !flash_.inRange(start + 4u * part, 4)) {
        error("Get Code Option part " + hex(part));
        replyStatus(p, false);
        return;
    }
    const auto word = flash_.bytes().subspan(start + 4u * part, 4);
    // The word, read little-endian, is returned in place of the status.
    reply(dataReply(statusReply(p, get32(word, 0))), secondSet_);
}

void SimBootProtocol::enterIspMode(std::span<const uint8_t> p) {
    ispEntered_ = true;
    replyStatus(p, true);
}

void SimBootProtocol::enableCheckData(std::span<const uint8_t>) {
    // A poll with nothing waiting for it is recorded as an error but still carried out.
    if (!pending_ || !pendingViaPoll_) error("Enable Check Data with no reply pending");
    polled_ = true;
    busyLeft_ = config_.busyReplies;
    // Packets deferred by a second-set Enable Program are counted only from this poll on.
    packetsLeft_ = deferredPackets_;
    deferredPackets_ = 0;
}

}  // namespace kzisp
