// The controller end to end: a simulated chip behind the simulated backend, the virtual
// clock, a fake window, recording desktop services, an embedded package built on the
// spot, and a private temporary folder of the test's own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "controller/fake_window.h"
#include "controller/update_controller.h"
#include "image/embedded_package.h"
#include "stored_zip_writer.h"
#include "support/engine_harness.h"
#include "support/recording_broadcaster.h"

namespace kzisp::test {

namespace fs = std::filesystem;

// Answers from the script, then keeps giving its last answer.
class ScriptedPower final : public PowerStatus {
  public:
    std::deque<PowerSource> script;
    PowerSource last = PowerSource::Mains;
    int queries = 0;
    PowerSource powerSource() override {
        ++queries;
        if (!script.empty()) {
            last = script.front();
            script.pop_front();
        }
        return last;
    }
};

class ScenarioHarness {
  public:
    explicit ScenarioHarness(const std::string& spec = "KZM30220") : chip(spec) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info ? std::string(info->test_suite_name()) + "-" + info->name() : "x";
        for (char& c : name)
            if (c == '/') c = '_';
        base = fs::temp_directory_path() / ("kzisp-c-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(base);
        fs::create_directories(base);
    }
    ~ScenarioHarness() {
        // A test that failed while holding the worker must not leave the join waiting.
        window.releaseWorker();
        controller.reset();
        std::error_code ec;
        fs::remove_all(base, ec);
    }

    // The package: the prepared image (its family's limit, or `imageSize`), the chip name,
    // and a settings package holding `uiSettings` as UISettings.ini when given.
    void embed(const std::string& uiSettings, std::optional<std::size_t> imageSize = {}) {
        const std::size_t limit = embeddedImageLimit(chip.record());
        const std::size_t size = std::min(imageSize.value_or(limit), kFirmwareImageSize);
        std::vector<uint8_t> bytes(chip.image.data.begin(),
                                   chip.image.data.begin() + static_cast<long>(size));
        if (imageSize && *imageSize > size) bytes.resize(*imageSize, 0xFF);
        resources.set(kResourceImage, std::move(bytes));
        resources.set(kResourceChipName, encodeResourceText(chip.config.chipName));
        if (!uiSettings.empty()) {
            const std::string ini = "[UISettings]\r\n" + uiSettings;
            tools::StoredZipEntry entry;
            entry.name = "Settings/UISettings.ini";
            entry.data.assign(ini.begin(), ini.end());
            resources.set(kResourceSettings, tools::writeStoredZip({entry}));
        }
        embedded = true;
    }

    UpdateController& make() {
        controller = std::make_unique<UpdateController>(
            ControllerServices{window, chip.backend, chip.clock, broadcaster, power,
                               PrivateTempFolder(base), embedded ? &resources : nullptr, "kzisp"});
        return *controller;
    }

    // Construction and start-up, up to the moment the window shows: the first device check
    // still waits on its timer.
    UpdateController& startUpBeforeTimers() {
        make();
        initResult = controller->startUp();
        return *controller;
    }
    // Start-up with the first device check done.
    UpdateController& startUp() {
        startUpBeforeTimers();
        window.runTimers();
        return *controller;
    }

    // Start, then the worker's completion handled on this ("UI") thread. False when no
    // worker was started.
    bool runUpdate() {
        controller->startUpdate();
        if (!controller->updateRunning()) return false;
        EXPECT_TRUE(window.pumpOne()) << "the worker never posted its result";
        return true;
    }

    fs::path extractionFolder() const { return PrivateTempFolder(base).extractionFolder(); }
    fs::path zipFile() const { return PrivateTempFolder(base).zipFile(); }

    EngineHarness chip;  // the simulated device, the virtual clock, a passing image
    FakeWindow window;
    RecordingBroadcaster broadcaster;
    ScriptedPower power;
    ResourceStore resources;
    bool embedded = false;
    bool initResult = false;
    fs::path base;
    std::unique_ptr<UpdateController> controller;
};

}  // namespace kzisp::test
