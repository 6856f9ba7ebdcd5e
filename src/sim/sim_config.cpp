/*
 * Turns the text form of simulated devices into SimConfig values, and lists faults that parse but
 * can never fire. The text form is a chip name, then comma-separated options after a colon, with
 * several specs joined by ';'. parseSimulationSpecs splits on ';' and hands each piece to
 * parseSimulationSpec, which resets the config, resolves the chip and passes each option to
 * applyOption. applyOption handles bare flags itself, sends fault= to parseFault and
 * arrive=/leave= to applyPresence, and looks every other name up in kValueOptions, whose handlers
 * each write one field. Each step reports failure as false plus a readable error, and the first
 * failure stops parsing.
 */
#include "sim/sim_config.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "bytes/hex_text.h"
#include "catalogue/close_names.h"
#include "sim/sim_boot_protocol.h"
#include "sim/sim_chip_facts.h"

namespace kzisp {

namespace {

// Decimal, or hexadecimal after "0x".
bool parseNumber(std::string_view text, uint32_t max, uint32_t& out) {
    int base = 10;
    // A prefix alone ("0x") has size 2 and stays decimal, so it then fails on the 'x'. "0x1F"
    // switches to base 16 over "1F", giving 31.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Reading into 64 bits lets values between UINT32_MAX and the 64-bit limit parse, so the max
    // check rejects them rather than a range error.
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Fails on empty digits, on a sign or any trailing character (from_chars must consume the
    // whole text), and on values above max. out is left untouched on failure.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value > max) {
        return false;
    }
    out = static_cast<uint32_t>(value);
    return true;
}

// Exactly `digits` hex digits ("0x" allowed) into bytes, first pair first.
bool parseHexBytes(std::string_view text, std::size_t digits, std::vector<uint8_t>& out) {
    text = withoutHexPrefix(text);
    // The digit count is exact: with digits 8, both "53190724" and "0x53190724" pass, while 7 or 9
    // digits fail. out is cleared only after the checks pass.
    if (text.size() != digits || !isHexText(text)) return false;
    out.clear();
    // Each pair becomes one byte, high nibble first, so "5A5A" yields 0x5A, 0x5A.
    for (std::size_t i = 0; i < digits; i += 2)
        out.push_back(
            static_cast<uint8_t>(hexDigitValue(text[i]) << 4 | hexDigitValue(text[i + 1])));
    return true;
}

bool parseHex16(std::string_view text, uint16_t& out) {
    std::vector<uint8_t> bytes;
    if (!parseHexBytes(text, 4, bytes)) return false;
    // Big-endian: "5E1B" gives bytes 5E, 1B and the value 0x5E1B.
    out = static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
    return true;
}

template <std::size_t N>
std::array<uint8_t, N> toArray(const std::vector<uint8_t>& bytes) {
    // copy_n reads exactly N, so callers pass vectors that parseHexBytes filled with at least N
    // bytes.
    std::array<uint8_t, N> out{};
    std::copy_n(bytes.begin(), N, out.begin());
    return out;
}

std::string quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

bool parseFault(std::string_view text, FaultRule& rule, std::string& error) {
    // Splits "KIND[:count]@TRIGGER" at the first '@'. For example, "busy:49@cmd=26#2" gives kind
    // busy, count 49, command 0x26 and occurrence 2.
    const std::size_t at = text.find('@');
    if (at == std::string_view::npos) {
        error = "fault " + quoted(text) + ": expected KIND@report=N or KIND@cmd=HH[#k]";
        return false;
    }
    std::string_view kind = text.substr(0, at);
    const std::string_view trigger = text.substr(at + 1);
    const std::size_t colon = kind.find(':');
    // Without ':', substr(0, npos) below keeps the whole kind and param stays empty.
    const std::string_view param = colon == std::string_view::npos ? "" : kind.substr(colon + 1);
    kind = kind.substr(0, colon);
    const std::optional<FaultKind> k = faultKindFromName(kind);
    if (!k) {
        error = "fault kind " + quoted(kind) +
                " is unknown (sendfail, readfail, echo, nak, busy, checksum, unplug)";
        return false;
    }
    // Starts from the defaults (report 1, occurrence 1, count 1), so only the fields the text
    // names change.
    rule = FaultRule{};
    rule.kind = *k;
    if (colon != std::string_view::npos) {
        // A count is accepted only on busy, from 1 to 1000000. busy without a count keeps the
        // default count 1.
        if (*k != FaultKind::Busy || !parseNumber(param, 1000000, rule.count) || rule.count == 0) {
            error = "fault " + quoted(text) + ": only busy takes a count, a number from 1";
            return false;
        }
    }
    if (trigger.starts_with("report=")) {
        if (!parseNumber(trigger.substr(7), UINT32_MAX, rule.report) || rule.report == 0) {
            error = "fault " + quoted(text) + ": report number must be a number from 1";
            return false;
        }
        return true;
    }
    if (trigger.starts_with("cmd=")) {
        std::string_view code = trigger.substr(4);
        const std::size_t hash = code.find('#');
        rule.byCommand = true;
        // The "#k" part is cut off before the code is read, so "cmd=01#2" aims at the second 0x01
        // command.
        if (hash != std::string_view::npos) {
            if (!parseNumber(code.substr(hash + 1), UINT32_MAX, rule.occurrence) ||
                rule.occurrence == 0) {
                error = "fault " + quoted(text) + ": occurrence after '#' must be a number from 1";
                return false;
            }
            code = code.substr(0, hash);
        }
        std::vector<uint8_t> bytes;
        // The code must be exactly two hex digits, giving a single byte.
        if (!parseHexBytes(code, 2, bytes)) {
            error = "fault " + quoted(text) + ": command code must be two hex digits, e.g. cmd=26";
            return false;
        }
        rule.command = bytes[0];
        return true;
    }
    error = "fault " + quoted(text) + ": trigger must be report=N or cmd=HH[#k]";
    return false;
}

using ValueHandler = bool (*)(std::string_view value, SimConfig& config);

// One row of the name=value table: the option name, a handler that parses the value into its
// SimConfig field and returns false on bad input, and the wording of the expected form for the
// error message.
struct ValueOption {
    const char* name;
    ValueHandler handle;
    const char* expected;
};

template <typename T>
bool setNumber(std::string_view v, uint32_t max, T& field) {
    uint32_t n = 0;
    if (!parseNumber(v, max, n)) return false;
    field = static_cast<T>(n);
    return true;
}

const ValueOption kValueOptions[] = {
    {"rev",
     [](std::string_view v, SimConfig& c) {
         // revision is optional, so the value goes through a local byte and is set only on
         // success.
         uint8_t r = 0;
         if (!setNumber(v, 0xFF, r)) return false;
         c.revision = r;
         return true;
     },
     "a number 0..255"},
    {"byte2", [](std::string_view v, SimConfig& c) { return setNumber(v, 0xFF, c.versionByte2); },
     "a number 0..255"},
    {"vid", [](std::string_view v, SimConfig& c) { return parseHex16(v, c.userVid); },
     "4 hex digits, e.g. 5E1B"},
    {"pid", [](std::string_view v, SimConfig& c) { return parseHex16(v, c.userPid); },
     "4 hex digits, e.g. 4537"},
    {"version",
     [](std::string_view v, SimConfig& c) { return setNumber(v, 0xFFFF, c.userVersion); },
     "a number 0..65535, e.g. 0x0108"},
    {"bootversion",
     [](std::string_view v, SimConfig& c) { return setNumber(v, 0xFFFF, c.bootVersion); },
     "a number 0..65535"},
    {"inforev",
     [](std::string_view v, SimConfig& c) { return setNumber(v, 0xFFFF, c.infoRevision); },
     "a number 0..65535"},
    {"password",
     [](std::string_view v, SimConfig& c) {
         // Eight hex digits make four bytes: "53190724" becomes 53 19 07 24, the BCD digits as
         // written.
         std::vector<uint8_t> b;
         if (!parseHexBytes(v, 8, b)) return false;
         c.password = toArray<4>(b);
         return true;
     },
     "8 digits, e.g. 53190724"},
    {"codeoption",
     [](std::string_view v, SimConfig& c) {
         std::vector<uint8_t> b;
         // Tries each allowed length in turn. 16, 32 or 64 digits give 8, 16 or 32 bytes, and any
         // other length fails.
         if (!parseHexBytes(v, 16, b) && !parseHexBytes(v, 32, b) && !parseHexBytes(v, 64, b)) {
             return false;
         }
         c.codeOption = b;
         return true;
     },
     "16, 32 or 64 hex digits"},
    {"secure",
     [](std::string_view v, SimConfig& c) {
         std::vector<uint8_t> b;
         // Four digits change only the last two bytes and keep the first two (FF by default).
         // Eight digits replace all four.
         if (parseHexBytes(v, 4, b)) {
             c.securityGroup[2] = b[0];
             c.securityGroup[3] = b[1];
             return true;
         }
         if (!parseHexBytes(v, 8, b)) return false;
         c.securityGroup = toArray<4>(b);
         return true;
     },
     "4 hex digits (s[2] s[3], e.g. 5A5A) or 8 (s[0..3])"},
    {"bootcmd",
     [](std::string_view v, SimConfig& c) {
         std::vector<uint8_t> b;
         if (!parseHexBytes(v, 16, b)) return false;
         c.bootRequest = toArray<8>(b);
         return true;
     },
     "16 hex digits"},
    {"busy", [](std::string_view v, SimConfig& c) { return setNumber(v, 1000000, c.busyReplies); },
     "a number 0..1000000"},
    {"dump",
     [](std::string_view v, SimConfig& c) {
         // "dump=" with nothing after the '=' is refused; the path is not checked further.
         if (v.empty()) return false;
         c.dumpPath = std::string(v);
         return true;
     },
     "a file path"},
    {"serial",
     [](std::string_view v, SimConfig& c) {
         const bool ok =
             !v.empty() && v.size() < 200 && std::all_of(v.begin(), v.end(), [](char ch) {
                 return std::isprint(static_cast<unsigned char>(ch)) && ch != '#';
             });
         if (ok) c.serial = std::string(v);
         return ok;
     },
     "printable text without '#', up to 199 characters"},
};

// arrive=MS and leave=MS in the order they happen: an arrival opens a stretch of presence
// after the last one closed, a departure closes the open one (the first may close the
// stretch that began at the start).
bool applyPresence(std::string_view name, std::string_view value, SimConfig& config,
                   std::string& error) {
    uint32_t ms = 0;
    if (!parseNumber(value, kMaxPresenceMs, ms)) {
        error = "option " + quoted(name) + ": expected milliseconds 0.." +
                std::to_string(kMaxPresenceMs) + ", got " + quoted(value);
        return false;
    }
    std::vector<SimPresence>& stretches = config.presence;
    // A stretch is open while its leaveMs is unset, and only the last stretch can be open.
    const bool open = !stretches.empty() && !stretches.back().leaveMs;
    const std::string order = " (give arrive= and leave= in the order they happen)";
    if (name == "arrive") {
        if (open) {
            error = "arrive=" + std::to_string(ms) + " while the device is plugged in" + order;
            return false;
        }
        // An arrival must be strictly later than the previous departure.
        if (!stretches.empty() && ms <= *stretches.back().leaveMs) {
            error = "arrive=" + std::to_string(ms) +
                    " is not after leave=" + std::to_string(*stretches.back().leaveMs) + order;
            return false;
        }
        stretches.push_back({ms, std::nullopt});
        return true;
    }
    // A leave with no earlier arrive means the device was present from the start, so a stretch
    // from 0 is opened first. "leave=5000,arrive=9000" gives {0, 5000}, then {9000, open}.
    if (stretches.empty()) stretches.push_back({0, std::nullopt});
    // A departure must be strictly after the open stretch's arrival, so "leave=0" as the first
    // presence option fails.
    if (!stretches.back().leaveMs && ms > stretches.back().arriveMs) {
        stretches.back().leaveMs = ms;
        return true;
    }
    error = "leave=" + std::to_string(ms) +
            (stretches.back().leaveMs
                 ? " while the device is already unplugged"
                 : " is not after arrive=" + std::to_string(stretches.back().arriveMs)) +
            order;
    return false;
}

bool applyOption(std::string_view option, SimConfig& config, std::string& error) {
    // Bare flags return the assignment's value, which is true. "boot=1" does not match here and
    // later fails as an unknown option.
    if (option == "boot") return config.startInBootLoader = true;
    if (option == "blank") return config.blank = true;
    if (option == "xtal-mismatch") return config.xtalMismatch = true;
    if (option == "fast") return config.virtualTime = true;
    if (option == "locked") return config.locked = true;
    const std::size_t eq = option.find('=');
    const std::string_view name = option.substr(0, eq);
    // Without '=', the value is empty. Table handlers are then never called, because the loop
    // treats a missing '=' as an error.
    const std::string_view value = eq == std::string_view::npos ? "" : option.substr(eq + 1);
    // fault may repeat; each rule is appended in the order given.
    if (name == "fault" && eq != std::string_view::npos) {
        FaultRule rule;
        if (!parseFault(value, rule, error)) return false;
        config.faults.push_back(rule);
        return true;
    }
    if ((name == "arrive" || name == "leave") && eq != std::string_view::npos)
        return applyPresence(name, value, config, error);
    for (const ValueOption& o : kValueOptions) {
        if (name != o.name) continue;
        if (eq == std::string_view::npos || !o.handle(value, config)) {
            error =
                "option " + quoted(name) + ": expected " + o.expected + ", got " + quoted(value);
            return false;
        }
        return true;
    }
    error = "unknown option " + quoted(option) +
            " (boot, blank, rev, byte2, vid, pid, version, bootversion, inforev, password, "
            "codeoption, secure, bootcmd, busy, serial, dump, xtal-mismatch, fast, fault, arrive, "
            "leave)";
    return false;
}

}  // namespace

bool parseSimulationSpec(std::string_view text, SimConfig& config, std::string& error) {
    // Resetting first means options only override defaults, never values left from an earlier
    // call.
    config = SimConfig{};
    const std::size_t colon = text.find(':');
    const std::string_view chip = text.substr(0, colon);
    const std::optional<std::size_t> found = findSimChip(chip);
    if (!found) {
        error = "unknown chip " + quoted(chip);
        // Gathers every name of every known chip and appends up to five close ones as a "did you
        // mean" list ending in '?'.
        std::vector<std::string_view> known;
        for (const SimChipFacts& facts : simChips())
            known.insert(known.end(), facts.names.begin(), facts.names.end());
        const std::vector<std::string> close = closeNames(chip, known);
        for (std::size_t i = 0; i < close.size() && i < 5; ++i) {
            error += (i == 0 ? "; did you mean " : ", ") + close[i];
        }
        error += close.empty() ? "" : "?";
        return false;
    }
    config.chipIndex = *found;
    config.chipName = std::string(chip);
    // A bare chip name is a complete spec with all defaults.
    if (colon == std::string_view::npos) return true;
    std::string_view rest = text.substr(colon + 1);
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view option = rest.substr(0, comma);
        // An empty piece catches a trailing ',', a doubled ",," and a ':' with nothing after it.
        if (option.empty()) {
            error = "empty option in " + quoted(text);
            return false;
        }
        if (!applyOption(option, config, error)) return false;
        if (comma == std::string_view::npos) return true;
        rest = rest.substr(comma + 1);
    }
}

std::vector<std::string> simConfigWarnings(const SimConfig& config) {
    std::vector<std::string> warnings;
    // chipIndex is used unchecked, so config must come from a successful parse or otherwise hold a
    // valid index.
    const SimChipFacts& chip = simChips()[config.chipIndex];
    for (const FaultRule& rule : config.faults) {
        // Only command-triggered rules are checked. A code outside the chip's command set is never
        // received, so commandArrived never arms the rule.
        if (!rule.byCommand || SimBootProtocol::knowsCommand(chip.commandSet, rule.command))
            continue;
        warnings.push_back("fault=" + formatFaultRule(rule) + " never fires: the boot loader of " +
                           config.chipName + " receives commands " +
                           SimBootProtocol::commandRange(chip.commandSet) + " only");
    }
    return warnings;
}

bool parseSimulationSpecs(std::string_view text, std::vector<SimConfig>& configs,
                          std::string& error) {
    configs.clear();
    std::size_t from = 0;
    while (true) {
        // Specs are split on ';', and from advances past each one.
        const std::size_t at = text.find(';', from);
        const std::string_view spec =
            text.substr(from, at == std::string_view::npos ? at : at - from);
        // The config is appended before parsing, so on failure configs ends with the partly parsed
        // entry and error describes the problem.
        if (!parseSimulationSpec(spec, configs.emplace_back(), error)) return false;
        if (at == std::string_view::npos) return true;
        from = at + 1;
    }
}

}  // namespace kzisp
