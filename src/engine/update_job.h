// The parameter block of one programming run: written by the controller immediately
// before it starts the worker, only read by the worker.
#pragma once

#include <cstdint>
#include <string>

namespace kzisp {

struct ChipRecord;
struct FirmwareImage;
class Clock;
class HidDevice;
class IspClient;
class JobHost;

struct UpdateJob {
    const ChipRecord* record = nullptr;    // the chip chosen, from the catalogue
    const FirmwareImage* image = nullptr;  // what the run writes, set at Start
    int32_t eraseStepDelay = 0;            // ms, after each of the 100 erase progress steps
    int32_t packetDelay = 0;               // ms, after each data packet
    IspClient* isp = nullptr;
    JobHost* owner = nullptr;  // receives progress, stage, messages and the completion notice
    uint16_t vid = 0;
    uint16_t pid = 0;
    const uint8_t* password = nullptr;  // 4 bytes of packed BCD, first digit in the high nibble
    int32_t codeSecurity = 0;           // 0..3, the 64-byte family only
    std::string checkDeviceCmd;         // empty, or 16 hex digits replacing the BootRequest

    // The run's environment, passed in rather than reached through globals so that tests
    // and parallel production-line runs each bring their own.
    HidDevice* device = nullptr;  // the device the run programs, open for the run
    Clock* clock = nullptr;       // every DelayMs of the engine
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

// The job for `record`: its timing entry's delays and the parts Start found. The image is
// set on the job once it is final.
UpdateJob makeUpdateJob(const ChipRecord& record, UpdateJobParts parts);

}  // namespace kzisp
