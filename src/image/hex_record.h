// One line of an Intel HEX file: a start character (not checked), then hexadecimal digit
// pairs for the byte count N, the 16-bit address (most significant digit first), the
// record type, N data bytes and the checksum.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kzisp {

enum class HexRecordType : uint8_t {
    Data = 0x00,
    EndOfFile = 0x01,
    ExtendedSegmentAddress = 0x02,
    StartSegmentAddress = 0x03,
    ExtendedLinearAddress = 0x04,
    StartLinearAddress = 0x05,
};

struct HexRecord {
    uint8_t count = 0;  // N
    uint16_t address = 0;
    uint8_t type = 0;
    std::array<uint8_t, 255> data{};  // the first `count` bytes are the record's
    bool hasChecksum = false;         // two hexadecimal digits follow the data
    uint8_t checksum = 0;

    bool isType(HexRecordType t) const { return type == static_cast<uint8_t>(t); }
    // The checksum that makes the sum of every byte of the record 0 modulo 256.
    uint8_t expectedChecksum() const;
};

// Decodes `line` (without its line feed); never reads past it. The checksum is decoded
// when present but does not decide anything here. Returns false, with a reason, when the
// line has fewer digits than its byte count asks for or a character in the record that
// is not a hexadecimal digit; what follows the data and checksum is not read.
bool parseHexRecord(std::string_view line, HexRecord& record, std::string& error);

}  // namespace kzisp
