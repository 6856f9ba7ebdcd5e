/*
 * Decodes one Intel HEX line into a HexRecord by reading hexadecimal digit pairs at fixed offsets
 * after the start character: four header bytes, then `count` data bytes, then an optional checksum
 * byte, while expectedChecksum recomputes the checksum from the same fields.
 */
#include "image/hex_record.h"

#include <cstddef>

namespace kzisp {

namespace {

constexpr std::size_t kHeaderBytes = 4;  // count, address high, address low, type

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Byte i of the record: the digit pair after the start character. False when the line
// ends first or either character is not a digit.
bool byteAt(std::string_view line, std::size_t i, uint8_t& value) {
    // Byte i sits at characters 1+2i and 2+2i, so the type byte (i = 3) is characters 7 and 8; a
    // line ending after the first digit of a pair fails.
    const std::size_t at = 1 + 2 * i;
    if (at + 1 >= line.size()) return false;
    const int high = digitValue(line[at]);
    const int low = digitValue(line[at + 1]);
    if (high < 0 || low < 0) return false;
    value = static_cast<uint8_t>(high * 16 + low);
    return true;
}

}  // namespace

uint8_t HexRecord::expectedChecksum() const {
    // Example: count 1, address 0x0000, type 0, data 0x41 sums to 0x42, giving 0x100 - 0x42 =
    // 0xBE.
    unsigned sum = count + (address >> 8) + (address & 0xFFu) + type;
    for (std::size_t k = 0; k < count; ++k) sum += data[k];
    // A sum whose low byte is 0 gives 0x100, which the cast turns into 0.
    return static_cast<uint8_t>(0x100u - (sum & 0xFFu));
}

bool parseHexRecord(std::string_view line, HexRecord& record, std::string& error) {
    uint8_t header[kHeaderBytes] = {};
    for (std::size_t i = 0; i < kHeaderBytes; ++i) {
        if (!byteAt(line, i, header[i])) {
            error = "not an Intel HEX record";
            return false;
        }
    }
    record.count = header[0];
    record.address = static_cast<uint16_t>(header[1] << 8 | header[2]);
    record.type = header[3];
    for (std::size_t k = 0; k < record.count; ++k) {
        if (!byteAt(line, kHeaderBytes + k, record.data[k])) {
            error = "the record announces " + std::to_string(record.count) +
                    " data bytes but holds only " + std::to_string(k);
            return false;
        }
    }
    // A missing or malformed checksum pair only clears hasChecksum; the line is still accepted.
    record.hasChecksum = byteAt(line, kHeaderBytes + record.count, record.checksum);
    return true;
}

}  // namespace kzisp
