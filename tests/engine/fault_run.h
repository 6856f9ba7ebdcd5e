// One whole update on a simulated chip with faults injected, as the fault matrix and the
// randomised fault campaign run it: the records whose sequences differ, a run recorded
// with everything the judges look at, the clean run's exchanges sorted by the command
// they belong to, and the matrix's fault kinds and the reports it aims them at.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "engine/job_host.h"
#include "sim/sim_boot_loader.h"
#include "sim/sim_faults.h"
#include "support/engine_harness.h"

namespace kzisp::test {

enum class Course { FirstSet, PageRewrite, SecondSet, Family64, Block32 };

struct MatrixCase {
    const char* name;
    const char* spec;
    Course course;
    int32_t codeSecurity = 0;
    bool earlySecurity = false;  // KZR3055xB: its security write precedes programming
};

// One record per device check, and the records and revisions whose sequence differs.
inline constexpr MatrixCase kFaultCases[] = {
    {"KZM30110_Rev0_WithXtalCheck", "KZM30220", Course::FirstSet},
    {"KZM30110_Rev1_WithXtalCheck", "KZM30220:rev=1", Course::FirstSet},
    {"KZM30990_Rev0_WithoutXtalCheck", "KZM31100", Course::FirstSet},
    {"KZM30990_Rev1_WithoutEncryption", "KZM31100:rev=1", Course::FirstSet},
    {"KZM31540_WithXtalCheck", "KZM31650", Course::FirstSet},
    {"KZM30110B_WithXtalCheck", "KZM30220B", Course::FirstSet},
    {"KZM30990B_WithoutEncryption", "KZM31100B", Course::FirstSet},
    {"KZM31540B_WithXtalCheck", "KZM31870B", Course::FirstSet},
    {"KZM324200_SecondSet", "KZM325300", Course::SecondSet},
    {"KZM30990C_WithoutEncryption", "KZM30990C", Course::FirstSet},
    {"KZM30880D_Rev0_KeepingCodeOption", "KZM30880D", Course::FirstSet},
    {"KZM30880D_Rev1_TemplatePage", "KZM30880D:rev=1", Course::PageRewrite},
    {"KZM30880F_TemplatePage", "KZM30880F", Course::PageRewrite},
    {"KZR30770_Family64", "KZR3055x", Course::Family64, 1},
    {"KZR30990_Family64SecuredOnce", "KZR3088x", Course::Family64, 1},
    {"KZR30660B_Family64SecuredFirst", "KZR3055xB", Course::Family64, 2, true},
    {"KZM323100B_ImagePage", "KZM323100B", Course::PageRewrite},
    {"KZM32640_CodeOptionBlock", "KZM32640", Course::Block32},
};

// What one exchange of the clean run belongs to: the command ("boot", "data" for data
// packets and the raw reads after them, else the code in hex; a 0x2A poll belongs to the
// command it fetches the reply of) and whether the host sent it.
struct Slot {
    std::string command;
    bool sent = false;
};

inline std::string codeText(uint8_t code) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", code);
    return text;
}

// Whether a sent report carries a command header (code, AA, 55) after its report ID.
inline bool hasCommandHeader(const ExchangeRecord& r) {
    return r.bytes.size() >= 9 && r.bytes[2] == 0xAA && r.bytes[3] == 0x55;
}

// Enable Program's packet count: payload bytes 6..7, or 8..9 in the 64-byte form.
inline uint32_t announcedPackets(const ExchangeRecord& r, bool forms64) {
    const std::size_t at = forms64 ? 9 : 7;
    return r.bytes.size() > at + 1 ? r.bytes[at] | uint32_t{r.bytes[at + 1]} << 8 : 0;
}

inline std::vector<Slot> classify(const std::vector<ExchangeRecord>& log, bool forms64) {
    std::vector<Slot> slots;
    uint32_t announced = 0;
    uint32_t dataLeft = 0;
    std::string current;
    for (const ExchangeRecord& r : log) {
        const bool sent = r.direction == ExchangeDirection::HostToDevice;
        if (!sent) {
            dataLeft += announced;
            announced = 0;
        } else if (dataLeft > 0) {
            --dataLeft;
            current = "data";
        } else if (!hasCommandHeader(r)) {
            current = "boot";
        } else if (r.bytes[1] != 0x2A) {
            current = codeText(r.bytes[1]);
            if (r.bytes[1] == 0x05 || r.bytes[1] == 0x25) announced = announcedPackets(r, forms64);
        }
        slots.push_back({current, sent});
    }
    return slots;
}

inline bool oneOf(const std::string& command, std::initializer_list<const char*> codes) {
    return std::any_of(codes.begin(), codes.end(), [&](const char* c) { return command == c; });
}

// Forwards to the recording host and notes how many reports the chip had seen when the
// run reported its failure.
class FailureMark final : public JobHost {
  public:
    FailureMark(RecordingJobHost& inner, const SimBootLoader& device)
        : inner_(inner), device_(device) {}

    void setProgress(int position) override { inner_.setProgress(position); }
    void setStage(UpdateStage stage) override { inner_.setStage(stage); }
    MessageBoxAnswer messageBox(std::string_view text, std::string_view caption,
                                MessageBoxButtons buttons) override {
        return inner_.messageBox(text, caption, buttons);
    }
    void broadcastStatus(Family64Status status) override { inner_.broadcastStatus(status); }
    void stepFailed(const FailureDetail& detail) override {
        if (!reportsAtFailure) reportsAtFailure = device_.exchangeLog().size();
        inner_.stepFailed(detail);
    }
    void jobFinished(bool success) override { inner_.jobFinished(success); }

    std::optional<std::size_t> reportsAtFailure;

  private:
    RecordingJobHost& inner_;
    const SimBootLoader& device_;
};

struct RunResult {
    bool ok = false;
    std::vector<ExchangeRecord> log;
    std::optional<std::size_t> reportsAtFailure;
    std::vector<FailureDetail> failures;
    std::vector<int> broadcasts;
    std::vector<bool> finished;
    std::string lastEvent;
    std::vector<uint8_t> flash;
    std::vector<uint8_t> codeOption;
    std::array<uint8_t, 4> security{};
    std::string protocolErrors;
    uint64_t waitedUs = 0;  // virtual time the run spent waiting
};

// The simulator spec of a case with the given fault rules ("nak@cmd=02", ...).
inline std::string faultedSpec(const MatrixCase& c, const std::vector<std::string>& faults) {
    std::string spec = c.spec;
    for (const std::string& fault : faults) {
        spec += spec.find(':') == std::string::npos ? ":" : ",";
        spec += "fault=" + fault;
    }
    return spec;
}

inline RunResult runCase(const MatrixCase& c, const std::vector<std::string>& faults) {
    EngineHarness h(faultedSpec(c, faults));
    // The image's code option differs from the chip's outside the X'tal and security bits,
    // so a skipped or lost code option write shows in the chip afterwards.
    if (h.record().addressUnit == AddressUnit::Word16)
        h.image.data[2ull * h.chipMemory().codeOptionAddress] ^= 0x01;
    h.job.codeSecurity = c.codeSecurity;
    RunResult r;
    if (!h.prepareJob()) return r;
    FailureMark mark(h.host, *h.device);
    h.job.owner = &mark;
    r.ok = h.engine.runUpdateJob(h.job);
    r.log = h.device->exchangeLog();
    r.reportsAtFailure = mark.reportsAtFailure;
    r.failures = h.host.failures();
    r.broadcasts = h.host.broadcasts();
    r.finished = h.host.finished();
    const std::vector<std::string> events = h.host.events();
    r.lastEvent = events.empty() ? "" : events.back();
    r.flash = h.device->flash();
    r.codeOption = h.device->codeOption();
    r.security = h.device->securityGroup();
    r.protocolErrors = h.protocolErrors();
    r.waitedUs = h.clock.nowUs();
    return r;
}

inline RunResult runCase(const MatrixCase& c, const std::string& fault) {
    return runCase(c, fault.empty() ? std::vector<std::string>{} : std::vector{fault});
}

inline bool sameExchange(const ExchangeRecord& a, const ExchangeRecord& b) {
    return a.direction == b.direction && a.ok == b.ok && a.bytes == b.bytes;
}

// One fault kind of the matrix; `label` names it in test output and committed files.
struct Injection {
    FaultKind kind;
    uint32_t count = 1;  // busy replies
    const char* label = "";
};

// Busy means something only to the second set: one busy reply is waited out, fifty
// exhaust the poll.
inline constexpr Injection kInjections[] = {
    {FaultKind::SendFail, 1, "send-fail"}, {FaultKind::ReadFail, 1, "read-fail"},
    {FaultKind::Echo, 1, "echo"},          {FaultKind::Nak, 1, "nak"},
    {FaultKind::Checksum, 1, "checksum"},  {FaultKind::Unplug, 1, "unplug"},
    {FaultKind::Busy, 1, "busy1"},         {FaultKind::Busy, 50, "busy50"},
};

inline bool applies(const Injection& fault, const MatrixCase& c) {
    return fault.kind != FaultKind::Busy || c.course == Course::SecondSet;
}

// Where the matrix aims its faults, as report triggers (1-based): every exchange outside
// the data phases; of a long data phase both ends and short windows through its middle
// (three reports wide, so every report kind of a packet shows). `every`: all of them.
inline std::vector<uint32_t> positionsOf(const std::vector<Slot>& slots, bool every) {
    constexpr std::size_t kEdge = 24;
    constexpr std::size_t kWindows = 8;
    constexpr std::size_t kWindow = 3;
    std::vector<uint32_t> positions;
    for (std::size_t i = 0; i < slots.size();) {
        std::size_t end = i + 1;
        if (slots[i].command == "data") {
            while (end < slots.size() && slots[end].command == "data") ++end;
        }
        const std::size_t length = end - i;
        const std::size_t stride =
            std::max(kWindow, (length - std::min(length, 2 * kEdge)) / kWindows);
        for (std::size_t k = 0; k < length; ++k) {
            const bool edge = k < kEdge || k + kEdge >= length;
            if (every || edge || (k - kEdge) % stride < kWindow)
                positions.push_back(static_cast<uint32_t>(i + k + 1));
        }
        i = end;
    }
    return positions;
}

// The simulator's text of `fault` aimed at report `position`.
inline std::string describe(const Injection& fault, uint32_t position) {
    FaultRule rule;
    rule.kind = fault.kind;
    rule.count = fault.count;
    rule.report = position;
    return formatFaultRule(rule);
}

}  // namespace kzisp::test
