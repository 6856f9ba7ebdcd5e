// The window as the controller sees it: control texts, enable and show states, the log
// list, the progress bar colour, message boxes, the list dialogs, the file chooser, focus,
// ending the dialog, and the worker's progress. The Qt dialog implements it; tests use a
// fake that records every call and answers from a script. Keeping the controller behind
// this interface is what lets it build and run without any window toolkit.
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
#include "settings/ui_settings.h"

namespace kzisp {

class HidDeviceTable;

// Control IDs of the main window.
enum ControlId : int {
    kIdClose = 1,
    kIdLoadFile = 1000,
    kIdStart = 1002,
    kIdIspDevice = 1004,
    kIdCustomerDevice = 1005,
    kIdVid = 1006,
    kIdPid = 1007,
    kIdProgress = 1008,
    kIdLog = 1009,
    kIdStage = 1010,
    kIdDeviceInfo = 1011,
    kIdExit = 1012,
    kIdPassword = 1017,
    kIdVersionLabel = 1023,
    kIdPasswordLabel = 1024,
    kIdVidLabel = 1025,
    kIdPidLabel = 1026,
    kIdChipNameLabel = 1027,
    kIdChecksumLabel = 1028,
    kIdBuildTimeLabel = 1029,
    kIdEnableRollingCode = 1039,
    kIdSetRollingCode = 1040,
    kIdCs0 = 1042,
    kIdCs1 = 1043,
    kIdCs2 = 1044,
    kIdCs3 = 1045,
    kIdCodeSecurityGroup = 1046,
    kIdInfoVid = 1063,
    kIdInfoPid = 1064,
    kIdInfoRev = 1065,
    kIdInfoVidLabel = 1066,
    kIdInfoPidLabel = 1067,
    kIdInfoRevLabel = 1068,
    kIdTitle = 1069,
    kIdMessage = 1070,
    kIdWarning = 1071,
    kIdButton1 = 1072,
    kIdWarning2 = 1073,
    kIdButton2 = 1074,
};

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

class WindowPort {
  public:
    virtual ~WindowPort() = default;

    virtual void setText(int id, std::string_view text) = 0;
    virtual std::string text(int id) const = 0;
    virtual void setTextColor(int id, Rgb color) = 0;
    virtual void enable(int id, bool enabled) = 0;
    virtual void show(int id, bool visible) = 0;
    virtual bool isChecked(int id) const = 0;
    virtual void setChecked(int id, bool checked) = 0;
    // Appends a line to the log list and selects it.
    virtual void appendLog(std::string_view line) = 0;
    virtual void setProgressColor(Rgb color) = 0;
    // The skin, fonts and the settings' texts and colours (title, message line colour ...).
    virtual void applySkin(const UiSettings& settings) = 0;

    virtual BoxAnswer messageBox(std::string_view text, std::string_view caption,
                                 BoxStyle style) = 0;
    // The device list dialog over the last search; true when closed with OK.
    virtual bool runDeviceList(const HidDeviceTable& table) = 0;
    // The chip list dialog; the chosen name, or nullopt when not closed with OK.
    virtual std::optional<std::string> runChipList() = 0;
    // The file-open dialog; the chosen path, or nullopt when cancelled.
    virtual std::optional<std::filesystem::path> chooseFile(const FileDialogSpec& spec) = 0;
    virtual void focus() = 0;
    virtual void endDialog(int code) = 0;
    // Runs `task` on the UI thread later, after the current handler has returned.
    virtual void postToWindow(std::function<void()> task) = 0;

    // Worker thread: progress bar position, stage label, and an ownerless message box that
    // blocks the worker until answered.
    virtual void workerProgress(int position) = 0;
    virtual void workerStage(int stage, std::string_view text) = 0;
    virtual MessageBoxAnswer workerMessageBox(std::string_view text, std::string_view caption,
                                              MessageBoxButtons buttons) = 0;
};

}  // namespace kzisp
