// A whole update in virtual time: a simulated chip behind the simulated backend, a device
// table, a command object on a virtual clock, a copy of the chip's record, an image that
// passes the device check, and a recording host. Mirrors what Start does before the
// worker runs, without a window.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "catalogue/chip_catalogue.h"
#include "engine/device_check.h"
#include "engine/update_job.h"
#include "engine/update_worker.h"
#include "hid/hid_device.h"
#include "hid/hid_device_table.h"
#include "image/firmware_image.h"
#include "isp/isp_client.h"
#include "sim/sim_attach.h"
#include "sim/sim_backend.h"
#include "sim/sim_boot_loader.h"
#include "sim/sim_config.h"
#include "support/recording_job_host.h"
#include "timing/clock.h"

namespace kzisp::test {

class EngineHarness {
  public:
    // `spec` is a simulator spec ("KZM30220:rev=1"); a bad spec fails the test.
    explicit EngineHarness(const std::string& spec) {
        std::string error;
        EXPECT_TRUE(parseSimulationSpec(spec, config, error)) << error;
        EXPECT_TRUE(findChipName(config.chipName, recordIndex)) << config.chipName;
        chipRecord = kChipRecords.at(recordIndex);
        device = attachSimulatedDevice(backend, config, &clock).device;
        prepareImage();
    }

    // The programmer's record of the chip (a copy the run reads, for tests that break it), and
    // the simulated chip's own memory facts.
    ChipRecord& record() { return chipRecord; }
    const SimMemoryFacts& chipMemory() const { return device->memory(); }
    // The layout chosen for the version the last run's device reported; null for none.
    const FlashLayout* chosenLayout() {
        return chooseSequence(chipRecord, engine.state().deviceVersion).layout;
    }

    // Pseudo-random content, the chip's reserved first bytes, the chip's version word at
    // the layout's version address, and the chip's own code option, so a correct run
    // passes every check and the verify.
    void prepareImage(uint32_t seed = 1) {
        image.data = noise(seed);
        const std::vector<uint8_t> reserved = device->reservedBytes();
        std::copy(reserved.begin(), reserved.end(), image.data.begin());
        const SimChipFacts& chip = device->chip();
        const SimMemoryFacts& layout = chipMemory();
        // The 64-byte family keeps no version in the image.
        const uint64_t versionAt = chip.addressUnit == SimAddressUnit::Word16
                                       ? 2ull * layout.versionAddress
                                       : layout.versionAddress;
        if (chip.commandSet != SimCommandSet::Family64 && versionAt + 4 <= kFirmwareImageSize) {
            image.data[versionAt] = chip.familyByte;
            image.data[versionAt + 1] = chip.chipByte;
            image.data[versionAt + 2] = config.versionByte2;
            image.data[versionAt + 3] = device->revision();
        }
        const std::vector<uint8_t> co = device->codeOption();
        const uint64_t coAt = 2ull * layout.codeOptionAddress;
        if (chip.addressUnit == SimAddressUnit::Word16 && co.size() == 8 &&
            coAt + 8 <= kFirmwareImageSize) {
            std::copy(co.begin(), co.end(), image.data.begin() + static_cast<long>(coAt));
        }
    }

    // Start's device search: the user-mode IDs, then the chip's boot-loader IDs.
    bool findDevice() {
        table.setReportSize(static_cast<uint32_t>(record().reportSize));
        if (table.search(config.userVid, config.userPid)) {
            foundVid = config.userVid;
            foundPid = config.userPid;
            return true;
        }
        if (table.search(record().vid, record().pid)) {
            foundVid = record().vid;
            foundPid = record().pid;
            return true;
        }
        return false;
    }

    // Fills the job as Start does and runs it on this thread.
    bool run() { return prepareJob() && engine.runUpdateJob(job); }

    // Start's part without the run: the device search and the job block with its image.
    // For tests that start the worker themselves or call a sequence directly.
    bool prepareJob() {
        if (!findDevice()) {
            ADD_FAILURE() << "simulated device not found";
            return false;
        }
        // Tests set the security level and boot command on `job` before running it.
        table.target(target);
        job = makeUpdateJob(chipRecord, {isp, host, target, clock, foundVid, foundPid,
                                         password.data(), job.codeSecurity, job.checkDeviceCmd});
        job.image = &image;
        return true;
    }

    // Whether the chip's flash holds image bytes [offset, offset + length).
    bool flashHolds(uint32_t offset, uint32_t length) const {
        const std::vector<uint8_t> flash = device->flash();
        if (uint64_t{offset} + length > flash.size()) return false;
        return std::equal(flash.begin() + offset, flash.begin() + offset + length,
                          image.data.begin() + offset);
    }

    // The pseudo-random content of a seed, made once: the fault tests build thousands of
    // harnesses, and filling a quarter megabyte each time was most of their run time.
    static const std::array<uint8_t, kFirmwareImageSize>& noise(uint32_t seed) {
        static std::mutex mutex;
        static std::map<uint32_t, std::array<uint8_t, kFirmwareImageSize>> made;
        std::lock_guard lock(mutex);
        const auto [it, fresh] = made.try_emplace(seed);
        if (fresh) {
            uint32_t x = seed * 2654435761u + 1;
            for (uint8_t& b : it->second) {
                x = x * 1664525u + 1013904223u;
                b = static_cast<uint8_t>(x >> 24);
            }
        }
        return it->second;
    }

    std::string protocolErrors() const {
        std::string joined;
        for (const std::string& e : device->protocolErrors()) joined += e + "; ";
        return joined;
    }

    SimConfig config;
    uint32_t recordIndex = 0;  // the programmer's record for the chip name
    SimHidBackend backend;
    HidDeviceTable table{&backend};
    HidDevice target;  // the device the job programs: the first the search found
    VirtualClock clock;
    IspClient isp{target, clock};
    ChipRecord chipRecord{};
    FirmwareImage image;
    UpdateEngine engine;
    RecordingJobHost host;
    UpdateJob job;
    std::shared_ptr<SimBootLoader> device;
    std::array<uint8_t, 4> password{0x53, 0x19, 0x07, 0x24};
    uint16_t foundVid = 0;
    uint16_t foundPid = 0;
};

}  // namespace kzisp::test
