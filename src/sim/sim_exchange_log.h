// The record of every report a simulated device saw, for tests and for --verbose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kzisp {

enum class ExchangeDirection {
    HostToDevice,  // a set feature report
    DeviceToHost,  // a get feature report
};

struct ExchangeRecord {
    uint32_t number = 0;  // 1-based report number
    ExchangeDirection direction = ExchangeDirection::HostToDevice;
    uint64_t timeUs = 0;         // from the device's clock
    bool ok = true;              // false: the report failed (fault or unplugged)
    std::vector<uint8_t> bytes;  // the whole report, report ID first
};

// One line: number, time in ms, direction arrow, status and the bytes in hex, e.g.
// "#12     5.010 ms > 00 01 AA 55 00 00 00 00 00". Trailing zero bytes of long reports
// are shortened to "... (N zero bytes)" so 64-byte reports stay readable.
std::string formatExchangeLine(const ExchangeRecord& record);

}  // namespace kzisp
