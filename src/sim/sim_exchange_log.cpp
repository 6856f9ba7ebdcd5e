/*
 * Renders one ExchangeRecord as a single log line: a fixed-width head with number, time in ms,
 * arrow and failure mark, then the bytes in hex.
 */
#include "sim/sim_exchange_log.h"

#include <cstdio>

namespace kzisp {

namespace {

constexpr std::size_t kShortenFrom = 16;  // reports longer than this lose their zero tail

}  // namespace

std::string formatExchangeLine(const ExchangeRecord& record) {
    char head[64];
    std::snprintf(head, sizeof head, "#%-5u %9.3f ms %c%s", static_cast<unsigned>(record.number),
                  static_cast<double>(record.timeUs) / 1000.0,
                  record.direction == ExchangeDirection::HostToDevice ? '>' : '<',
                  record.ok ? "" : " FAILED");
    std::string line = head;
    std::size_t shown = record.bytes.size();
    // Trims only reports over 16 bytes, never below 16. A 64-byte report that is all zero after
    // its ninth byte shows 16 bytes and "... (48 zero bytes)".
    if (shown > kShortenFrom) {
        while (shown > kShortenFrom && record.bytes[shown - 1] == 0) --shown;
    }
    for (std::size_t i = 0; i < shown; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", record.bytes[i]);
        line += hex;
    }
    if (shown < record.bytes.size()) {
        line += " ... (" + std::to_string(record.bytes.size() - shown) + " zero bytes)";
    }
    return line;
}

}  // namespace kzisp
