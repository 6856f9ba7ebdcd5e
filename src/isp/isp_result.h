// What every command operation of the boot loader protocol reports, and the status words a
// reply carries.
#pragma once

#include <cstdint>

namespace kzisp {

// The values are the protocol's own result codes; 3 is never used.
enum class IspResult : int {
    SendFailed = 0,       // a command report could not be sent
    ReadFailed = 1,       // a reply report could not be read
    EchoMismatch = 2,     // the reply does not repeat the command's bytes 0..3
    NotAcknowledged = 4,  // the status word is not the acknowledgement
    Ok = 5,
};

// Status words in reply bytes 4..7.
inline constexpr uint32_t kAckStatus = 0xFAFAFAFA;
inline constexpr uint32_t kBusyStatus = 0xF0F0F0F0;  // second set: the command still runs

// The result's name as reports and logs print it ("RETURN_OK" ...), or "unknown result" for
// a value outside the enumeration.
const char* ispResultName(IspResult result);

}  // namespace kzisp
