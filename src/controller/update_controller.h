// The main dialog's logic (the window class CKZM30110_ISPDlg holds one of these): start-up
// and shutdown, the Start flow and its result, the device presence monitor and the Load
// File flows. It owns the controller state and drives the window only through a
// WindowPort, so it builds and runs without any window toolkit.
//
// Every public method runs on the UI thread. One update runs at a time in every mode: a
// Start while a worker runs is ignored, and no device search touches the device table
// until the worker's result has been handled.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/chip_catalogue.h"
#include "controller/window_port.h"
#include "desktop/desktop_services.h"
#include "engine/job_host.h"
#include "engine/update_job.h"
#include "engine/update_worker.h"
#include "files/private_temp_folder.h"
#include "files/resource_store.h"
#include "hid/hid_device_table.h"
#include "hid/locked_interfaces.h"
#include "image/firmware_image.h"
#include "isp/isp_command.h"
#include "settings/message_sink.h"
#include "settings/special_devices.h"
#include "settings/ui_settings.h"

namespace kzisp {

class Clock;

// What the controller is given by the program that hosts it.
struct ControllerServices {
    WindowPort& window;
    HidBackend& backend;
    Clock& clock;
    StatusBroadcaster& broadcaster;
    PowerStatus& power;
    PrivateTempFolder tempFolder;
    // The program's embedded package; null for a plain program, which works from files.
    const ResourceStore* resources = nullptr;
    // Caption of the password boxes: the program's name.
    std::string appTitle = "kzisp";
};

class UpdateController {
  public:
    explicit UpdateController(ControllerServices services);
    ~UpdateController();
    UpdateController(const UpdateController&) = delete;
    UpdateController& operator=(const UpdateController&) = delete;

    // Start-up and shutdown.
    bool OnInitDialog();  // false when the mains-power check ended the dialog
    bool CheckAcPower();
    void OnExit();  // both exit buttons
    void OnDestroy();

    // Start and its result.
    void OnStart();
    int OnIspResult(bool ok);
    int OnIspStage();
    int OnFwUpdated();
    void ApplyUiState();
    bool CheckPassword();
    bool FindTargetDevice();

    // Device presence.
    int OnDeviceChange(uint32_t event);
    void OnGetDeviceInfo();
    bool ReadDeviceInfo();

    // Load File.
    void LoadFirmwareForChip();
    void LoadQfwFile(uint32_t recordIndex);
    void LoadHexBinFile(uint32_t recordIndex);

    // State, for the window and for tests.
    const std::string& chipName() const { return chipName_; }
    bool embeddedMode() const { return embeddedMode_; }
    bool busy() const { return busy_; }
    bool updateRunning() const { return worker_.joinable(); }
    bool programmedOnce() const { return programmedOnce_; }
    bool fwUpdatedNotice() const { return fwUpdatedNotice_; }
    uint8_t uiState() const { return uiState_; }
    int32_t codeSecurityLevel() const { return codeSecurityLevel_; }
    void setCodeSecurityLevel(int32_t level) { codeSecurityLevel_ = level; }
    // The device-type radios: a customer device takes the VID/PID edits.
    void setUiVidPid(bool on) {
        uiState_ = static_cast<uint8_t>(on ? uiState_ | UI_VIDPID : uiState_ & ~UI_VIDPID);
        ApplyUiState();
    }
    bool rollingCodeEnabled() const { return rollingCodeEnabled_; }
    // Set Rolling Code: in file mode the chip last chosen in the chip list becomes ChipName.
    const std::string& takeChipListChoice() {
        if (!embeddedMode_) chipName_ = chipListSelection_;
        return chipName_;
    }
    const std::filesystem::path& rollingCodeFile() const { return rollingCodeFile_; }
    const std::array<uint8_t, 4>& passwordBcd() const { return passwordBcd_; }
    const UiSettings& settings() const { return settings_; }
    const SpecialDeviceList& specialDevices() const { return specialDevices_; }
    const FirmwareImage& image() const { return *image_; }
    FirmwareImage& image() { return *image_; }
    const UpdateJob& job() const { return job_; }
    const HidDeviceTable& deviceTable() const { return table_; }
    std::array<std::string, 3> deviceInfoTexts() const { return deviceInfo_; }
    bool exitPending() const { return exitPending_; }

  private:
    // The worker's side of the window: forwards to the port, posts the completion.
    class WorkerHost final : public JobHost {
      public:
        explicit WorkerHost(UpdateController& owner) : owner_(owner) {}
        void setProgress(int position) override;
        void setStage(int stage, std::string_view text) override;
        MessageBoxAnswer messageBox(std::string_view text, std::string_view caption,
                                    MessageBoxButtons buttons) override;
        void broadcastStatus(int code) override;
        void stepFailed(const FailureDetail& detail) override;
        void jobFinished(bool success) override;

      private:
        UpdateController& owner_;
    };
    // Messages of the settings and image libraries, shown as plain boxes.
    class BoxSink final : public MessageSink {
      public:
        explicit BoxSink(WindowPort& window) : window_(window) {}
        void showMessage(std::string_view text, std::string_view caption) override;

      private:
        WindowPort& window_;
    };

    bool updateOrSearchBlocked() const { return busy_ || worker_.joinable(); }
    void setReportSizeFor(uint32_t recordIndex);
    const ChipRecord* bootLoaderRecordFor(std::string_view chip) const;
    bool findSpecialDevice();
    void noteSearch(HidIds user, const ChipRecord* bootLoader);
    // After a failed search: which searched device is attached but may not be opened (no
    // udev rule), and what to do about it; empty when none is.
    std::string lockedDeviceHint();
    bool takeSpecialFirmware(const SpecialDevice& entry);
    bool confirmAndPrepare(uint32_t& recordIndex);
    void fillJob(uint32_t recordIndex);
    void showResult(bool ok);
    void loadEmbeddedPackage();
    void readSettingsPackage(std::span<const uint8_t> zip);
    void applySettingsTexts();
    void hideDeveloperControls();
    void takeRollingCodeCheck(const std::filesystem::path& firmware, uint32_t recordIndex);
    void setImageLoaded(bool loaded);
    const std::string& setting(UiKey key) const { return settings_.textOf(key); }

    WindowPort& window_;
    Clock& clock_;
    StatusBroadcaster& broadcaster_;
    PowerStatus& power_;
    PrivateTempFolder tempFolder_;
    const ResourceStore* resources_;
    std::string appTitle_;

    HidDeviceTable table_;
    ChipCatalogue catalogue_;
    ISP_Command isp_;
    UpdateEngine engine_;
    UpdateJob job_;
    std::unique_ptr<FirmwareImage> image_;
    WorkerHost host_{*this};
    BoxSink sink_;
    std::thread worker_;
    FailureDetail lastFailure_;

    UiSettings settings_;
    SpecialDeviceList specialDevices_;
    std::string chipName_;
    std::string chipListSelection_;
    bool embeddedMode_ = false;
    bool busy_ = false;
    bool programmedOnce_ = false;
    bool fwUpdatedNotice_ = false;
    bool exitPending_ = false;
    uint8_t uiState_ = 0;
    uint8_t savedUiState_ = 0;
    uint16_t foundVid_ = 0;
    uint16_t foundPid_ = 0;
    std::array<uint8_t, 4> passwordBcd_{};
    int32_t codeSecurityLevel_ = 0;
    bool rollingCodeEnabled_ = false;
    bool rollingCheckPassed_ = false;
    std::filesystem::path rollingCodeFile_;
    std::array<std::string, 3> deviceInfo_{};
    std::vector<HidIds> searchedIds_;  // every ID pair the last device search looked for
};

}  // namespace kzisp
