// Fault injection for the simulated boot loader: rules that make one exchange go wrong in a
// chosen way, triggered by report position or by command.
//
// Trigger semantics:
// - Report trigger N: reports (every set and get, numbered from 1) are counted; the rule
//   is armed from report N on and fires at the first report it suits.
// - Command trigger C#k: the k-th command with code C (counted as commands arrive, data
//   packets never count) arms the rule; send-side kinds fire on that command's own report,
//   read-side kinds on the first suitable read after it.
// Send-side kinds: sendfail (the set report fails and is not processed) and unplug.
// Read-side kinds: readfail (the get fails), echo (reply bytes 0..3 do not echo), nak (the
// status is not the acknowledgement), busy N (N busy replies before the real one) and
// checksum (a reported sum is off by one). echo and checksum suit only replies that carry
// an echo or a sum, nak only replies that carry a status (not the version or code option
// words); they stay armed until one is read.
// unplug with a report trigger N lets reports 1..N through and unplugs right after N.
// Every rule fires once. A read-side rule armed by a command whose own reply does not suit
// it (Compare ISP Password of the 64-byte family has no reply, a version reply carries no
// status, only Get Check Sum carries a sum) fires on a later command's reply instead; the
// injector keeps note of it (misplaced()), as the test that set it up missed its aim.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kzisp {

enum class FaultKind { SendFail, ReadFail, Echo, Nak, Busy, Checksum, Unplug };

struct FaultRule {
    FaultKind kind = FaultKind::Nak;
    bool byCommand = false;   // false: report trigger
    uint32_t report = 1;      // report trigger: 1-based report number
    uint8_t command = 0;      // command trigger: command code
    uint32_t occurrence = 1;  // command trigger: which occurrence, from 1
    uint32_t count = 1;       // busy: how many busy replies

    bool operator==(const FaultRule&) const = default;
};

// The text form used by --simulate, e.g. "busy:49@cmd=26" (without "fault=").
std::string formatFaultRule(const FaultRule& rule);
const char* faultKindName(FaultKind kind);
std::optional<FaultKind> faultKindFromName(std::string_view name);
bool isSendSide(FaultKind kind);

// What a read hands out, and where its fields are, so read-side faults can distort it.
struct SimReadout {
    std::vector<uint8_t> payload;
    int echoOffset = -1;    // 4 echo bytes, or -1
    int statusOffset = -1;  // status field, or -1 (no reply pending)
    int statusLength = 0;
    int sumOffset = -1;  // 16-bit little-endian sum, or -1
    // The status field carries data (a version or code option word), not an
    // acknowledgement: a nak has nothing to change there, a busy reply still replaces it.
    bool statusIsData = false;
};

// Turns a reply into its busy form: the status word (at least 4 bytes) reads F0F0F0F0 and
// no sum is carried.
void makeBusy(SimReadout& readout);

// A command rule that fired on the reply to another command (nullopt: a reply that names
// no command).
struct MisplacedFault {
    FaultRule rule;
    std::optional<uint8_t> landedOn;
};

// Applies the rules to the stream of reports. Not thread-safe; the device's mutex guards it.
class FaultInjector {
  public:
    explicit FaultInjector(std::vector<FaultRule> rules = {});

    // Call once per report, before handling it; returns its 1-based number.
    uint32_t beginReport();
    // A command with `code` arrived in the current report; counts its occurrence and arms
    // matching command rules.
    void commandArrived(uint8_t code);
    // The current set report should fail (sendfail or unplug); `unplug` tells which.
    bool failSend(bool& unplug);
    // After the current report: true when an unplug-after-report rule says the device goes.
    bool unplugAfterReport();
    // The current read should fail; `replyTo` is the command whose reply it reads, if known.
    bool failRead(std::optional<uint8_t> replyTo = std::nullopt);
    // Distorts a readout with the armed read-side rules that suit it.
    void distort(SimReadout& readout);

    std::vector<FaultRule> fired() const { return fired_; }
    std::vector<FaultRule> pending() const;
    std::vector<MisplacedFault> misplaced() const { return misplaced_; }

  private:
    struct Slot {
        FaultRule rule;
        bool armed = false;
        bool done = false;
        uint32_t busyLeft = 0;
        bool otherCommandSince = false;  // a command rule was passed by another command
    };

    void armReportRules();
    bool take(FaultKind kind, std::optional<uint8_t> replyTo);
    // `replyTo`: the command whose reply the rule acts on, if known.
    void markFired(Slot& slot, std::optional<uint8_t> replyTo = std::nullopt);

    std::vector<Slot> slots_;
    std::vector<FaultRule> fired_;
    std::vector<MisplacedFault> misplaced_;
    std::vector<uint32_t> occurrences_ = std::vector<uint32_t>(256, 0);
    uint32_t report_ = 0;
};

}  // namespace kzisp
