// Reading a simulated run back: the commands the chip received with their data packets
// counted, and the report numbers of chosen exchanges (to aim a fault at them).
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "sim/sim_boot_loader.h"
#include "timing/clock.h"
#include "wait_summary.h"

namespace kzisp::test {

inline bool isSet(const ExchangeRecord& r) {
    return r.direction == ExchangeDirection::HostToDevice;
}

// Enable Program (05 or 25) with its 16-bit address and packet count.
inline bool isEnableProgram(const ExchangeRecord& r) {
    return isSet(r) && r.bytes.size() >= 9 && (r.bytes[1] == 0x05 || r.bytes[1] == 0x25) &&
           r.bytes[2] == 0xAA && r.bytes[3] == 0x55;
}

inline uint32_t programAddress(const ExchangeRecord& r) {
    return r.bytes[5] | uint32_t{r.bytes[6]} << 8;
}

inline uint32_t programCount(const ExchangeRecord& r) {
    return r.bytes[7] | uint32_t{r.bytes[8]} << 8;
}

// One token per report the host sent: "boot" for a report that is no command, the command
// code in hex ("01", "2A" ...), and "data*N" for the N packets announced by an Enable
// Program, which start after its reply was read. Reads between packets are not shown.
inline std::string commandTrace(const std::vector<ExchangeRecord>& log) {
    std::string trace;
    uint32_t announced = 0;
    uint32_t dataLeft = 0;
    uint32_t dataSeen = 0;
    auto add = [&trace](const std::string& token) { trace += (trace.empty() ? "" : " ") + token; };
    auto flushData = [&] {
        if (dataSeen > 0) add("data*" + std::to_string(dataSeen));
        dataSeen = 0;
    };
    for (const ExchangeRecord& r : log) {
        if (!isSet(r)) {
            dataLeft += announced;
            announced = 0;
            continue;
        }
        if (dataLeft > 0) {
            --dataLeft;
            ++dataSeen;
            continue;
        }
        flushData();
        if (r.bytes.size() < 4 || r.bytes[2] != 0xAA || r.bytes[3] != 0x55) {
            add("boot");
            continue;
        }
        char code[4];
        std::snprintf(code, sizeof code, "%02X", r.bytes[1]);
        add(code);
        if (isEnableProgram(r)) announced = programCount(r);
    }
    flushData();
    return trace;
}

// The report number of the `packet`-th (from 0) data packet after the Enable Program at
// word address `address`, or of the read that follows that packet when `readAfter` is set.
inline std::optional<uint32_t> packetReport(const std::vector<ExchangeRecord>& log,
                                            uint32_t address, uint32_t packet,
                                            bool readAfter = false) {
    std::size_t i = 0;
    while (i < log.size() && !(isEnableProgram(log[i]) && programAddress(log[i]) == address)) ++i;
    while (i < log.size() && isSet(log[i])) ++i;   // the command and a poll after it
    while (i < log.size() && !isSet(log[i])) ++i;  // its reply (and busy replies)
    for (uint32_t seen = 0; i < log.size(); ++i) {
        if (!isSet(log[i])) continue;
        if (seen++ < packet) continue;
        if (!readAfter) return log[i].number;
        if (i + 1 < log.size() && !isSet(log[i + 1])) return log[i + 1].number;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace kzisp::test
