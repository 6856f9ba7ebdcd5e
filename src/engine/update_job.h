// The parameter block of one programming run: written by the controller immediately
// before it starts the worker, only read by the worker.
#pragma once

#include <cstdint>
#include <string>

namespace kzisp {

class ChipCatalogue;
class Clock;
class HidDevice;
class IspClient;
class JobHost;

struct UpdateJob {
    int32_t chipIndex = 0;
    int32_t eraseStepDelay = 0;  // ms, after each of the 100 erase progress steps
    int32_t packetDelay = 0;     // ms, after each data packet
    IspClient* isp = nullptr;
    JobHost* owner = nullptr;  // receives progress, stage, messages and the completion notice
    uint16_t vid = 0;
    uint16_t pid = 0;
    const uint8_t* password = nullptr;  // 4 bytes of packed BCD, first digit in the high nibble
    int32_t codeSecurity = 0;           // 0..3, the 64-byte family only
    std::string checkDeviceCmd;         // empty, or 16 hex digits replacing the BootRequest

    // The run's environment, passed in rather than reached through globals so that tests
    // and parallel production-line runs each bring their own.
    ChipCatalogue* catalogue = nullptr;  // the chip records the run reads and writes
    HidDevice* device = nullptr;         // the device the run programs, open for the run
    Clock* clock = nullptr;              // every DelayMs of the engine
};

// What Start knows besides the chip when it fills the job.
struct UpdateJobParts {
    IspClient& isp;
    JobHost& owner;
    HidDevice& device;
    Clock& clock;
    uint16_t vid;
    uint16_t pid;
    const uint8_t* password;
    int32_t codeSecurity;
    std::string checkDeviceCmd;
};

// The job for chip record `chipIndex` of `catalogue`: its timing entry's delays and the
// parts Start found.
UpdateJob makeUpdateJob(ChipCatalogue& catalogue, uint32_t chipIndex, UpdateJobParts parts);

}  // namespace kzisp
