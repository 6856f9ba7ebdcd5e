/*
 * Implements fault injection: name lookup and text form of fault kinds and rules, the busy form of
 * a reply, and FaultInjector, which keeps one slot per rule. For each report, the device calls
 * beginReport, which arms report-triggered rules, then commandArrived for a received command,
 * which arms command rules on their exact occurrence. failSend and unplugAfterReport serve the
 * send-side kinds, and failRead and distort the read-side ones. Each slot fires once: markFired
 * sets it done and records it in fired_, and also in misplaced_ when a command rule lands on
 * another command's reply. pending lists the rules not yet fired.
 */
#include "sim/sim_faults.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "bytes/little_endian.h"

namespace kzisp {

namespace {

struct KindName {
    FaultKind kind;
    const char* name;
};

// One table serves lookup in both directions. faultKindName falls back to "?" for a kind not
// listed.
constexpr std::array<KindName, 7> kKindNames{{
    {FaultKind::SendFail, "sendfail"},
    {FaultKind::ReadFail, "readfail"},
    {FaultKind::Echo, "echo"},
    {FaultKind::Nak, "nak"},
    {FaultKind::Busy, "busy"},
    {FaultKind::Checksum, "checksum"},
    {FaultKind::Unplug, "unplug"},
}};

// Fill bytes for the status field: F0 in a busy reply, EE in a nak.
constexpr uint8_t kBusyByte = 0xF0;
constexpr uint8_t kNakByte = 0xEE;

}  // namespace

const char* faultKindName(FaultKind kind) {
    for (const KindName& k : kKindNames) {
        if (k.kind == kind) return k.name;
    }
    return "?";
}

std::optional<FaultKind> faultKindFromName(std::string_view name) {
    for (const KindName& k : kKindNames) {
        if (name == k.name) return k.kind;
    }
    return std::nullopt;
}

bool isSendSide(FaultKind kind) {
    return kind == FaultKind::SendFail || kind == FaultKind::Unplug;
}

std::string formatFaultRule(const FaultRule& rule) {
    std::string text = faultKindName(rule.kind);
    // The count is printed for every busy rule, even the default 1, e.g. "busy:1@report=3".
    if (rule.kind == FaultKind::Busy) text += ":" + std::to_string(rule.count);
    if (!rule.byCommand) return text + "@report=" + std::to_string(rule.report);
    char code[8];
    std::snprintf(code, sizeof code, "%02X", rule.command);
    text += std::string("@cmd=") + code;
    // Occurrence 1 is left implicit: command 0x26, count 49, occurrence 1 gives "busy:49@cmd=26".
    if (rule.occurrence != 1) text += "#" + std::to_string(rule.occurrence);
    return text;
}

void makeBusy(SimReadout& readout) {
    if (readout.statusOffset < 0) return;
    const std::size_t begin = static_cast<std::size_t>(readout.statusOffset);
    // At least four bytes are filled even when statusLength is shorter, clipped to the payload's
    // end.
    const std::size_t end =
        std::min(readout.payload.size(),
                 begin + static_cast<std::size_t>(std::max(readout.statusLength, 4)));
    std::fill(readout.payload.begin() + static_cast<std::ptrdiff_t>(begin),
              readout.payload.begin() + static_cast<std::ptrdiff_t>(end), kBusyByte);
    readout.sumOffset = -1;
}

FaultInjector::FaultInjector(std::vector<FaultRule> rules) {
    for (FaultRule& rule : rules) slots_.push_back({std::move(rule)});
}

uint32_t FaultInjector::beginReport() {
    // The first call makes report_ 1, so a rule with report N is armed from the Nth call on.
    ++report_;
    armReportRules();
    return report_;
}

void FaultInjector::armReportRules() {
    for (Slot& slot : slots_) {
        const bool unplugAfter = slot.rule.kind == FaultKind::Unplug;
        // A report-triggered unplug is not armed here. unplugAfterReport handles it once report N
        // has gone through.
        if (!slot.rule.byCommand && !unplugAfter && slot.rule.report <= report_) slot.armed = true;
    }
}

void FaultInjector::commandArrived(uint8_t code) {
    // occurrences_ has 256 counters, one per possible code, so the uint8_t index is always in
    // range.
    const uint32_t seen = ++occurrences_[code];
    for (Slot& slot : slots_) {
        // Arms only on the exact occurrence: "#2" arms on the second arrival, not on later ones.
        if (slot.rule.byCommand && slot.rule.command == code && slot.rule.occurrence == seen) {
            slot.armed = true;
        } else if (slot.armed && !slot.done && slot.rule.command != code) {
            slot.otherCommandSince = true;
        }
    }
}

void FaultInjector::markFired(Slot& slot, std::optional<uint8_t> replyTo) {
    slot.done = true;
    fired_.push_back(slot.rule);
    // A reply read after another command was sent may still answer the rule's own (a reply
    // fetched by a poll command); one that answers another command missed the aim.
    if (slot.rule.byCommand && slot.otherCommandSince && replyTo != slot.rule.command)
        misplaced_.push_back({slot.rule, replyTo});
}

bool FaultInjector::failSend(bool& unplug) {
    // Only the first armed send-side rule in slot order fires per call; others wait for later
    // reports.
    for (Slot& slot : slots_) {
        if (!slot.armed || slot.done || !isSendSide(slot.rule.kind)) continue;
        markFired(slot);
        unplug = slot.rule.kind == FaultKind::Unplug;
        return true;
    }
    return false;
}

bool FaultInjector::unplugAfterReport() {
    for (Slot& slot : slots_) {
        const FaultRule& r = slot.rule;
        // Fires once report_ has reached N. The call comes after the report, so reports 1..N
        // complete before the device goes.
        if (slot.done || r.byCommand || r.kind != FaultKind::Unplug || r.report > report_) continue;
        markFired(slot);
        return true;
    }
    return false;
}

bool FaultInjector::take(FaultKind kind, std::optional<uint8_t> replyTo) {
    for (Slot& slot : slots_) {
        if (slot.armed && !slot.done && slot.rule.kind == kind) {
            markFired(slot, replyTo);
            return true;
        }
    }
    return false;
}

bool FaultInjector::failRead(std::optional<uint8_t> replyTo) {
    return take(FaultKind::ReadFail, replyTo);
}

void FaultInjector::distort(SimReadout& readout) {
    // The command the reply answers, before any rule changes its echo.
    const std::optional<uint8_t> replyTo =
        readout.echoOffset >= 0 ? std::optional<uint8_t>(readout.payload[readout.echoOffset])
                                : std::nullopt;
    auto fill = [&](uint8_t value) {
        for (int i = 0; i < readout.statusLength; ++i)
            readout.payload[readout.statusOffset + i] = value;
    };
    // Busy returns, but nak, echo and checksum rules each act and the loop goes on, so several of
    // them may distort one reply.
    for (Slot& slot : slots_) {
        if (!slot.armed || slot.done) continue;
        switch (slot.rule.kind) {
            case FaultKind::Busy:
                if (readout.statusOffset < 0) break;
                // A fresh busy run loads the count. With count 3, the next three suitable replies
                // are made busy, the third marks the rule fired, and the fourth is real.
                if (slot.busyLeft == 0) slot.busyLeft = slot.rule.count;
                makeBusy(readout);
                if (--slot.busyLeft == 0) markFired(slot, replyTo);
                return;  // a busy reply carries nothing else
            case FaultKind::Nak:
                // Skipped when the status holds data; the rule stays armed for a later reply.
                if (readout.statusOffset < 0 || readout.statusIsData) break;
                fill(kNakByte);
                markFired(slot, replyTo);
                break;
            case FaultKind::Echo:
                if (readout.echoOffset < 0) break;
                // Flips the fourth echo byte, so the echo no longer matches.
                readout.payload[readout.echoOffset + 3] ^= 0xFF;
                markFired(slot, replyTo);
                break;
            case FaultKind::Checksum: {
                if (readout.sumOffset < 0) break;
                const std::size_t at = static_cast<std::size_t>(readout.sumOffset);
                // Adds one to the stored 16-bit little-endian sum; 0xFFFF wraps to 0.
                storeLe16(readout.payload, at,
                          static_cast<uint16_t>(loadLe16(readout.payload, at) + 1));
                markFired(slot, replyTo);
                break;
            }
            // ReadFail, SendFail and Unplug are served by failRead, failSend and
            // unplugAfterReport, not here.
            default:
                break;
        }
    }
}

std::vector<FaultRule> FaultInjector::pending() const {
    std::vector<FaultRule> out;
    for (const Slot& slot : slots_) {
        // Includes rules never armed as well as armed ones still waiting for a suitable reply.
        if (!slot.done) out.push_back(slot.rule);
    }
    return out;
}

}  // namespace kzisp
