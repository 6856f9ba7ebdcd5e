/*
 * Implements the boot-loader side of the simulated chip. onPayload either feeds a report to the
 * data phase or decodes it as a command and dispatches it through a per-command-set table of
 * member-function pointers; read hands back the reply the last handler stored. Handlers and the
 * reader share pending_, pendingViaPoll_, polled_ and busyLeft_: a reply marked viaPoll is refused
 * until polled_ is set, and busyLeft_ turns that many reads into busy readouts. Each refusal is
 * also recorded through error, so protocolErrors lists it, and restart clears the session state
 * but keeps the flash and the recorded errors.
 */
#include "sim/sim_boot_protocol.h"

#include <algorithm>
#include <cstdio>

#include "bytes/little_endian.h"

namespace kzisp {

// Needs at least four bytes in p; commands reach here with eight, because commandOf checks for
// that. With kAck, bytes 4..7 all become 0xFA, and the echoed bytes 0..3 let pendingCommand find
// the code at offset 0.
SimReadout SimBootProtocol::statusReply(std::span<const uint8_t> p, uint32_t status) {
    SimReadout r;
    r.payload.assign(kReplySize, 0);
    std::copy_n(p.begin(), 4, r.payload.begin());
    storeLe32(r.payload, 4, status);
    r.echoOffset = 0;
    r.statusOffset = 4;
    r.statusLength = 4;
    return r;
}

// The width is a minimum, not a cap: hex(5, 2) gives "0x05", hex(0x2A, 2) gives "0x2A", and a full
// 32-bit value gives ten characters, which still fits the 16-byte buffer with its terminator.
std::string SimBootProtocol::hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

SimBootProtocol::SimBootProtocol(const SimConfig& config, const SimChipFacts& chip,
                                 const SimMemoryFacts& memory, uint32_t versionWord)
    : config_(config),
      chip_(chip),
      memory_(memory),
      versionWord_(versionWord),
      flash_(planSimFlash(chip, memory)),
      secondSet_(chip.commandSet == SimCommandSet::Second),
      forms64_(chip.commandSet == SimCommandSet::Family64),
      block32_(chip.codeOption == SimCodeOption::Block32),
      codeOption16_(chip.codeOption == SimCodeOption::Page16),
      unit_(chip.addressUnit == SimAddressUnit::Word16 ? 2 : 1),
      packetSize_(chip.reportSize),
      security_(config.securityGroup) {
    // A blank configuration keeps the flash exactly as planSimFlash laid it out; otherwise old
    // firmware goes in first, so the code option writes below land on top of it.
    if (!config.blank) flash_.fillOldFirmware();
    hasCodeOption_ = chip.codeOption == SimCodeOption::Words8 || codeOption16_;
    // The address counts 16-bit program words, so the byte offset is doubled: 0x27FC becomes
    // 0x4FF8.
    codeOptionOffset_ = 2 * memory.codeOptionAddress;
    std::vector<uint8_t> initial(8, 0xFF);
    if (config.codeOption) initial = *config.codeOption;
    // Byte 6 of the 8-byte code option holds the oscillator bits; flipping them makes the
    // chip disagree with any image built for its configured setting.
    const std::size_t byte6 = initial.size() == 16 ? 14 : 6;
    // For a 16-byte option the oscillator byte is index 14, because those bytes are written
    // starting 8 before codeOptionOffset_, so index 14 lands where byte 6 of the 8-byte form sits;
    // the size check keeps a shorter configured option from being indexed past its end.
    if (config.xtalMismatch && byte6 < initial.size()) {
        // Only the low byte of the mask is used: mask 0x30 turns 0xFF into 0xCF, and a mask of 0
        // leaves the byte unchanged.
        initial[byte6] = static_cast<uint8_t>(initial[byte6] ^ (memory.xtalMask & 0xFF));
    }
    if (hasCodeOption_ && initial.size() == 8) flash_.write(codeOptionOffset_, initial);
    // A 16-byte option ends exactly at the end of the 8 option bytes, so its second half holds the
    // option itself.
    if (hasCodeOption_ && initial.size() == 16) flash_.write(codeOptionOffset_ - 8, initial);
    // A Block32 chip has hasCodeOption_ false, so only a configured 32-byte option is written, at
    // kBlockOffset; the eight 0xFF default bytes are never written for it.
    if (block32_ && initial.size() == kBlockSize) flash_.write(kBlockOffset, initial);
}

// Both tables are function-local statics built on first use and listed in ascending code order,
// which commandRange relies on when it takes front and back.
const std::vector<SimBootProtocol::Command>& SimBootProtocol::commandsOf(SimCommandSet set) {
    static const std::vector<Command> kFirst = {
        {0x01, &SimBootProtocol::getFirmwareVersion}, {0x02, &SimBootProtocol::comparePassword},
        {0x03, &SimBootProtocol::setEncryption},      {0x04, &SimBootProtocol::enableErase},
        {0x05, &SimBootProtocol::enableProgram},      {0x06, &SimBootProtocol::getCheckSum},
        {0x07, &SimBootProtocol::returnUserMode},     {0x08, &SimBootProtocol::setCodeOption},
        {0x09, &SimBootProtocol::getCodeOption},
    };
    static const std::vector<Command> kSecond = {
        {0x20, &SimBootProtocol::enterIspMode},    {0x21, &SimBootProtocol::getFirmwareVersion},
        {0x22, &SimBootProtocol::comparePassword}, {0x23, &SimBootProtocol::setEncryption},
        {0x24, &SimBootProtocol::enableErase},     {0x25, &SimBootProtocol::enableProgram},
        {0x26, &SimBootProtocol::getCheckSum},     {0x27, &SimBootProtocol::returnUserMode},
        {0x28, &SimBootProtocol::setCodeOption},   {0x29, &SimBootProtocol::getCodeOption},
        {0x2A, &SimBootProtocol::enableCheckData},
    };
    // Family64 shares the first table, so it has the same codes and handlers; forms64_ is what
    // sets its handling apart.
    return set == SimCommandSet::Second ? kSecond : kFirst;
}

bool SimBootProtocol::knowsCommand(SimCommandSet set, uint8_t code) {
    const auto& table = commandsOf(set);
    return std::any_of(table.begin(), table.end(),
                       [code](const Command& c) { return c.code == code; });
}

std::string SimBootProtocol::commandRange(SimCommandSet set) {
    const auto& table = commandsOf(set);
    // substr(2) drops the "0x", giving "01 to 09" or "20 to 2A".
    return hex(table.front().code, 2).substr(2) + " to " + hex(table.back().code, 2).substr(2);
}

// writeOffset_, programHeader_, the flash and errors_ are kept; clearing packetsLeft_ ends any
// unfinished data phase.
void SimBootProtocol::restart() {
    unlocked_ = ispEntered_ = returnToUser_ = false;
    pending_.reset();
    pendingViaPoll_ = polled_ = false;
    busyLeft_ = packetsLeft_ = deferredPackets_ = 0;
}

void SimBootProtocol::error(std::string text) {
    errors_.push_back(std::move(text));
}

// A new reply replaces any unread one and resets polled_, so a polled reply needs a fresh Enable
// Check Data before it can be read.
void SimBootProtocol::reply(SimReadout readout, bool viaPoll) {
    pending_ = std::move(readout);
    pendingViaPoll_ = viaPoll;
    polled_ = false;
}

void SimBootProtocol::replyStatus(std::span<const uint8_t> p, bool ok) {
    reply(statusReply(p, ok ? kAck : kSimNak), secondSet_);
}

// Example: 01 AA 55 followed by five more bytes yields 0x01, but the same bytes yield nothing
// while data packets are still expected.
std::optional<uint8_t> SimBootProtocol::commandOf(std::span<const uint8_t> p) const {
    if (packetsLeft_ > 0 || p.size() < 8 || p[1] != 0xAA || p[2] != 0x55) return std::nullopt;
    return p[0];
}

bool SimBootProtocol::onPayload(std::span<const uint8_t> p) {
    // The data phase is checked first, so a data packet that happens to look like a command is
    // still taken as data.
    if (packetsLeft_ > 0) {
        takeData(p);
        return false;
    }
    const std::optional<uint8_t> code = commandOf(p);
    if (!code) {
        // A boot request reaching the boot loader again (a retry after a failed run) is harmless.
        const std::array<uint8_t, 8> boot = config_.bootRequest.value_or(simBootRequest(chip_));
        // Only the first eight bytes are compared, against the configured request or else the
        // chip's default.
        if (p.size() < 8 || !std::equal(boot.begin(), boot.end(), p.begin())) {
            error("data without Enable Program");
        }
        return false;
    }
    const auto& table = commands();
    const auto it =
        std::find_if(table.begin(), table.end(), [&](const Command& c) { return c.code == *code; });
    if (it == table.end()) {
        error("unknown command " + hex(*code, 2));
        // An unknown code gets no reply, and any older reply is dropped, so the next read reports
        // no reply pending.
        pending_.reset();
        return false;
    }
    // The second set takes only Enter ISP Mode and Enable Check Data before ISP mode; every other
    // command is refused with a NAK.
    if (secondSet_ && !ispEntered_ && *code != 0x20 && *code != 0x2A) {
        error("command " + hex(*code, 2) + " before Enter ISP Mode");
        replyStatus(p, false);
        return false;
    }
    // Cleared before each handler so the result reflects only the command just handled.
    returnToUser_ = false;
    (this->*(it->handle))(p);
    return returnToUser_;
}

SimReadout SimBootProtocol::read() {
    if (!pending_) {
        error("read with no reply pending");
        // The error readout leaves pending_ untouched, so a later read can still return the reply.
        return SimReadout{std::vector<uint8_t>(kReplySize, 0)};
    }
    if (pendingViaPoll_ && !polled_) {
        error("reply read without Enable Check Data");
        return SimReadout{std::vector<uint8_t>(kReplySize, 0)};
    }
    // The reply is copied rather than consumed, so repeated reads return it again; while busyLeft_
    // is above zero, each read spends one count on a busy form of that copy.
    SimReadout out = *pending_;
    if (busyLeft_ > 0) {
        --busyLeft_;
        makeBusy(out);
    }
    return out;
}

std::optional<uint8_t> SimBootProtocol::pendingCommand() const {
    // A negative echoOffset marks a reply that carries no echoed command byte.
    if (!pending_ || pending_->echoOffset < 0) return std::nullopt;
    return pending_->payload[static_cast<std::size_t>(pending_->echoOffset)];
}

bool SimBootProtocol::needsUnlock(std::span<const uint8_t> p) {
    // The 64-byte family has no password step, so nothing is locked there; otherwise the command
    // is refused with a NAK until unlocked_ is set, and true tells the caller to stop.
    if (forms64_ || unlocked_) return false;
    error("command " + hex(p[0], 2) + " before the password");
    replyStatus(p, false);
    return true;
}

bool SimBootProtocol::chipProtected() const {
    const std::vector<uint8_t> co = codeOption();
    if (co.size() < 8) return false;
    // Protected unless every security bit of byte 6 is set: with mask 0x42, byte 0xFF gives 0x42,
    // which is unprotected, and byte 0xBD gives 0x00, which is protected. A chip with no code
    // option counts as unprotected.
    return (co[6] & (memory_.securityMask & 0xFF)) != memory_.securityMask;
}

std::vector<uint8_t> SimBootProtocol::codeOption() const {
    // Empty when the chip keeps no code option words or when the 8 bytes at the offset lie outside
    // the flash.
    if (!hasCodeOption_ || !flash_.inRange(codeOptionOffset_, 8)) return {};
    const auto bytes = flash_.bytes().subspan(codeOptionOffset_, 8);
    return {bytes.begin(), bytes.end()};
}

}  // namespace kzisp
