// The updater window's logic (UpdaterWindow holds one of these): start-up and shutdown,
// the Start flow and its result, the device presence monitor and the Load File flows. It
// owns the controller state and drives the window only through a WindowPort, so it builds
// and runs without any window toolkit.
//
// Every public method runs on the UI thread. One update runs at a time in every mode: a
// Start while a worker runs is ignored, and no device search touches the device table
// until the worker's result has been handled.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/chip_catalogue.h"
#include "controller/control_state.h"
#include "controller/window_port.h"
#include "engine/job_host.h"
#include "engine/update_job.h"
#include "engine/update_worker.h"
#include "files/private_temp_folder.h"
#include "files/resource_store.h"
#include "hid/hid_device.h"
#include "hid/hid_device_table.h"
#include "hid/locked_interfaces.h"
#include "image/firmware_image.h"
#include "image/image_load_result.h"
#include "isp/isp_client.h"
#include "services/desktop_services.h"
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
    bool startUp();      // false when the mains-power check ended the window
    void requestExit();  // both exit buttons
    void shutDown();

    // Start, and what other programs ask of a running updater.
    void startUpdate();
    // Brings back the controls as they were at the last Start.
    void restoreSavedControls();
    // The firmware was updated elsewhere: the presence check keeps its message then.
    void noteFirmwareUpdated();

    // Device presence: a USB arrival or removal, and the Device Info button. Either change
    // checks the presence anew once the device has had time to settle, from a timer, so the
    // window never freezes.
    void deviceChanged(DeviceChange change);
    // Checks waiting for their device to settle.
    int presenceChecksPending() const { return presenceChecksPending_; }
    void queryDeviceInfo();

    // Load File, the device-type choice, the code security choice and Set Rolling Code.
    void loadFirmware();
    void chooseIspDevice();
    void chooseCustomerDevice();
    void setCodeSecurityLevel(int32_t level) { codeSecurityLevel_ = level; }
    void setRollingCode();

    // State, for the window and for tests.
    const std::string& chipName() const { return chipName_; }
    bool embeddedMode() const { return embeddedMode_; }
    bool busy() const { return busy_; }
    bool updateRunning() const { return worker_.joinable(); }
    bool programmedOnce() const { return programmedOnce_; }
    bool fwUpdatedNotice() const { return fwUpdatedNotice_; }
    const ControlState& controls() const { return controls_; }
    bool rollingCodeEnabled() const { return rollingCodeEnabled_; }
    const std::filesystem::path& rollingCodeFile() const { return rollingCodeFile_; }
    const std::array<uint8_t, 4>& passwordBcd() const { return passwordBcd_; }
    const UiSettings& settings() const { return settings_; }
    const SpecialDeviceList& specialDevices() const { return specialDevices_; }
    const FirmwareImage& image() const { return *image_; }
    const DeviceInfoTexts& deviceInfo() const { return deviceInfo_; }
    bool exitPending() const { return exitPending_; }

  private:
    // The worker's side of the window: forwards to the port, posts the completion.
    class WorkerHost final : public JobHost {
      public:
        explicit WorkerHost(UpdateController& owner) : owner_(owner) {}
        // UI thread, before the worker starts: no stage reached yet.
        void beginRun() { reachedStage_.reset(); }
        void setProgress(int position) override;
        void setStage(UpdateStage stage) override;
        MessageBoxAnswer messageBox(std::string_view text, std::string_view caption,
                                    MessageBoxButtons buttons) override;
        void broadcastStatus(Family64Status status) override;
        void stepFailed(const FailureDetail& detail) override;
        void jobFinished(bool success) override;

      private:
        UpdateController& owner_;
        std::optional<UpdateStage> reachedStage_;  // the worker's alone until it posts the result
    };

    bool updateOrSearchBlocked() const { return busy_ || worker_.joinable(); }
    void applyControlState();
    bool waitForMainsPower();
    // The exit buttons' end: tell the listeners, then close.
    void closeAfterExit();
    bool checkPassword();
    bool findTargetDevice();
    void finishUpdate(const UpdateResult& result);
    bool readDeviceInfo();
    void checkPresence();
    // Start's button shows what the last check decided, and stays off while a device
    // change waits for its check.
    void setStartEnabled(bool enabled);
    void applyStartEnabled();
    // The message line; the controller is its only writer and remembers what it shows.
    void showMessage(std::string_view text);
    // Each reads the chosen file into `image` and returns its path once it has loaded.
    std::optional<std::filesystem::path> loadQfwFile(const std::string& chip, FirmwareImage& image);
    std::optional<std::filesystem::path> loadHexOrBinFile(uint32_t recordIndex,
                                                          FirmwareImage& image);
    void refuseFirmwareFile(const std::filesystem::path& path, const ImageLoadResult& result);
    void setReportSizeFor(uint32_t recordIndex);
    const ChipRecord* bootLoaderRecordFor(std::string_view chip) const;
    bool findSpecialDevice();
    // Messages of the settings and image libraries, shown as plain boxes.
    void showMessages(const std::vector<UserMessage>& messages);
    // After a failed search: which searched device is attached but may not be opened (no
    // udev rule), and what to do about it; empty when none is.
    std::string lockedDeviceHint();
    bool confirmAndPrepare(uint32_t& recordIndex);
    void fillJob(uint32_t recordIndex);
    // Aims the run's device at the first device the search found; returns it.
    HidDevice& targetDevice();
    void showResult(bool ok);
    void loadEmbeddedPackage();
    void readSettingsPackage(std::span<const uint8_t> zip);
    void applySettingsTexts();
    void takeRollingCodeCheck(const std::filesystem::path& firmware, uint32_t recordIndex);
    // The box every rolling-code refusal shows, with the reason (file, key, why) in the log.
    void refuseRollingCode(const std::string& reason);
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
    HidDevice device_;  // the device a run programs: the first the search found
    IspClient isp_;
    UpdateEngine engine_;
    UpdateJob job_;
    std::unique_ptr<FirmwareImage> image_;
    WorkerHost host_{*this};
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
    int presenceChecksPending_ = 0;
    bool startWanted_ = false;        // Start as the last decision left it
    std::string message_;             // what the message line shows
    std::string messageBeforeCheck_;  // the line before the first pending device change
    ControlState controls_;
    ControlState savedControls_;  // taken at Start, brought back by the result
    uint16_t foundVid_ = 0;
    uint16_t foundPid_ = 0;
    std::array<uint8_t, 4> passwordBcd_{};
    int32_t codeSecurityLevel_ = 0;
    bool rollingCodeEnabled_ = false;
    bool rollingCheckPassed_ = false;
    std::string rollingCodeRefusal_;  // why the last load's file was refused; empty: it was not
    std::filesystem::path rollingCodeFile_;
    DeviceInfoTexts deviceInfo_;
    std::vector<HidIds> searchedIds_;  // every ID pair the last device search looked for
};

}  // namespace kzisp
