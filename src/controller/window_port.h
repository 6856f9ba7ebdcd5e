// The window as the controller sees it: what the user is shown and asked, as named
// operations (show the password field, enable the security choice, set the message ...),
// never controls by number. The Qt window implements it; tests use a fake that records
// every call and answers from a script. Keeping the controller behind this interface is
// what lets it build and run without any window toolkit.
//
// Every method is called on the UI thread, except the three "worker" methods, which the
// worker thread calls and the window must marshal onto its UI thread itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/job_host.h"
#include "settings/rolling_code_dialog_model.h"
#include "settings/ui_settings.h"

namespace kzisp {

class HidDeviceTable;

enum class BoxStyle {
    Ok,             // OK, no icon
    OkExclamation,  // OK, exclamation icon
    OkStop,         // OK, stop icon
    OkCancel,       // OK and Cancel, no icon
};
enum class BoxAnswer { Ok, Cancel };

// The file-open dialog: an existing file, with these filters ("QFW Files (*.QFW)" ->
// "*.QFW"), an initial name and no default extension.
struct FileFilter {
    std::string caption;
    std::string pattern;
};
struct FileDialogSpec {
    std::string initialName;
    std::vector<FileFilter> filters;
};

// The VID and PID edits, as typed (hexadecimal digits without "0x").
struct DeviceIdTexts {
    std::string vid;
    std::string pid;
    bool operator==(const DeviceIdTexts&) const = default;
};

// What the device-info request found, as the three read-only boxes show it.
struct DeviceInfoTexts {
    std::string vid;
    std::string pid;
    std::string revision;
    bool operator==(const DeviceInfoTexts&) const = default;
};

class WindowPort {
  public:
    virtual ~WindowPort() = default;

    // The settings' texts: the title line (the window's caption as well), the two warning
    // lines and the device-info button.
    virtual void setTitle(std::string_view text) = 0;
    virtual void setWarnings(std::string_view first, std::string_view second) = 0;
    virtual void setDeviceInfoButtonText(std::string_view text) = 0;
    // The message line.
    virtual void setMessage(std::string_view text) = 0;
    // The stage label, in the stage colour.
    virtual void showStage(UpdateStage stage) = 0;
    // Appends a line to the log list and selects it.
    virtual void appendLog(std::string_view line) = 0;
    virtual void setProgressColor(Rgb color) = 0;
    // The skin, fonts and the settings' colours (title, message line ...).
    virtual void applySkin(const UiSettings& settings) = 0;
    // Hides every control the end user has no use for: the developer controls.
    virtual void hideDeveloperControls() = 0;

    virtual void enableStart(bool enabled) = 0;
    virtual void enableLoadFile(bool enabled) = 0;
    virtual void showLoadFile(bool visible) = 0;

    // The ISP password field; showing it shows its label too.
    virtual void setPassword(std::string_view text) = 0;
    virtual std::string password() const = 0;
    virtual void enablePassword(bool enabled) = 0;
    virtual void showPassword(bool visible) = 0;

    // The device-type choice (ISP device or customer device) and the VID/PID edits.
    virtual void selectIspDevice() = 0;
    virtual void enableDeviceTypeChoice(bool enabled) = 0;
    virtual void setDeviceIds(std::string_view vid, std::string_view pid) = 0;
    virtual DeviceIdTexts deviceIds() const = 0;
    virtual void enableDeviceIds(bool enabled) = 0;
    virtual void showDeviceInfo(const DeviceInfoTexts& info) = 0;

    // The Enable Rolling Code check box and the Set Rolling Code button, enabled together.
    virtual void enableRollingCode(bool enabled) = 0;
    virtual bool rollingCodeChecked() const = 0;
    // The code security choice CS0-CS3.
    virtual void selectSecurityLevel(int level) = 0;
    virtual void enableSecurityChoice(bool enabled) = 0;

    virtual BoxAnswer messageBox(std::string_view text, std::string_view caption,
                                 BoxStyle style) = 0;
    // The device list dialog over the last search; true when closed with OK.
    virtual bool runDeviceList(const HidDeviceTable& table) = 0;
    // The chip list dialog; the chosen name, or nullopt when not closed with OK.
    virtual std::optional<std::string> runChipList() = 0;
    // The rolling-code dialog over `model`; OK writes the rolling-code file itself.
    virtual void runRollingCodeDialog(RollingCodeDialogModel model) = 0;
    // The file-open dialog; the chosen path, or nullopt when cancelled.
    virtual std::optional<std::filesystem::path> chooseFile(const FileDialogSpec& spec) = 0;
    // Brings the window to the front with the keyboard focus.
    virtual void focus() = 0;
    // Ends the window; its result says it was closed by the program, not cancelled.
    virtual void closeWindow() = 0;
    // Runs `task` on the UI thread later, after the current handler has returned.
    virtual void postToWindow(std::function<void()> task) = 0;
    // Runs `task` on the UI thread once `ms` milliseconds have passed. Returns at once: the
    // window keeps painting and serving the user meanwhile.
    virtual void runAfter(int ms, std::function<void()> task) = 0;

    // Worker thread: progress bar position, stage label, and an ownerless message box that
    // blocks the worker until answered.
    virtual void workerProgress(int position) = 0;
    virtual void workerStage(UpdateStage stage) = 0;
    virtual MessageBoxAnswer workerMessageBox(std::string_view text, std::string_view caption,
                                              MessageBoxButtons buttons) = 0;
};

}  // namespace kzisp
