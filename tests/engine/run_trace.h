// Short readable summaries of a run for assertions: the commands the chip received and
// the waits the run spent.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "sim/sim_boot_loader.h"
#include "timing/clock.h"
#include "wait_summary.h"

namespace kzisp::test {

// The reports the host sent, one token each: "boot" for a report that is no command (the
// boot request), the command code in hex ("01", "09" ...), and "data" once for each run of
// data packets that follows the reply to Enable Program (0x05 or 0x25). The number of data
// packets is checked through the flash instead.
inline std::string commandTrace(const SimBootLoader& device, uint32_t packets) {
    std::string trace;
    auto add = [&trace](const std::string& token) {
        if (!trace.empty()) trace += ' ';
        trace += token;
    };
    bool programPending = false;
    uint32_t dataLeft = 0;
    for (const ExchangeRecord& r : device.exchangeLog()) {
        if (r.direction == ExchangeDirection::DeviceToHost) {
            if (programPending) {
                dataLeft = packets;
                if (packets > 0) add("data");
            }
            programPending = false;
            continue;
        }
        if (dataLeft > 0) {
            --dataLeft;
            continue;
        }
        if (r.bytes.size() < 4 || r.bytes[2] != 0xAA || r.bytes[3] != 0x55) {
            add("boot");
            continue;
        }
        char code[4];
        std::snprintf(code, sizeof code, "%02X", r.bytes[1]);
        add(code);
        programPending = r.bytes[1] == 0x05 || r.bytes[1] == 0x25;
    }
    return trace;
}

}  // namespace kzisp::test
