// The updater window: a frameless skinned dialog built from the control table, which hosts
// the update controller and is its WindowPort. The worker's calls arrive on its own thread
// and are queued onto the UI thread here.
#pragma once

#include <QDialog>
#include <QFont>
#include <QPixmap>
#include <array>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>

#include "controller/update_controller.h"
#include "controller/window_port.h"
#include "ui/main_window/control_layout.h"

class QButtonGroup;
class QListWidget;
class QProgressBar;

namespace kzisp {

class DeviceListDialog;
class ChipListDialog;
class HoverButton;
class PressActionButton;
class SingleLineLabel;
class Clock;
class HidBackend;

inline constexpr std::string_view kProgramName = "kzisp";

// What the window hands on to its controller.
struct WindowServices {
    HidBackend& backend;
    Clock& clock;
    StatusBroadcaster& broadcaster;
    PowerStatus& power;
    PrivateTempFolder tempFolder;
    const ResourceStore* resources = nullptr;
};

// Answers a message box instead of showing it (tests, scripted runs).
using BoxResponder =
    std::function<BoxAnswer(std::string_view text, std::string_view caption, BoxStyle style)>;

class UpdaterWindow : public QDialog, public WindowPort {
  public:
    explicit UpdaterWindow(WindowServices services, QWidget* parent = nullptr);
    ~UpdaterWindow() override;

    // Start-up of the controller; false when it ended the window (mains-power check).
    bool startUp();
    // startUp, then the window modally, then the clean-up; the window's result.
    int runModal();
    void shutDown();

    UpdateController& controller() { return *controller_; }
    // The widget of a control of the layout table.
    QWidget* control(Control control) const;
    Rgb progressColor() const { return progressColor_; }
    void setBoxResponder(BoxResponder responder) { boxResponder_ = std::move(responder); }
    // Shows the About box.
    void showAbout();
    // Called once, when the window has painted its first frame (start-up measurements).
    void setFirstFrameHook(std::function<void()> hook) { firstFrameHook_ = std::move(hook); }

    // WindowPort.
    void setTitle(std::string_view text) override;
    void setWarnings(std::string_view first, std::string_view second) override;
    void setDeviceInfoButtonText(std::string_view text) override;
    void setMessage(std::string_view text) override;
    void showStage(UpdateStage stage) override;
    void appendLog(std::string_view line) override;
    void setProgressColor(Rgb color) override;
    void applySkin(const UiSettings& settings) override;
    void hideDeveloperControls() override;
    void enableStart(bool enabled) override;
    void enableLoadFile(bool enabled) override;
    void showLoadFile(bool visible) override;
    void setPassword(std::string_view text) override;
    std::string password() const override;
    void enablePassword(bool enabled) override;
    void showPassword(bool visible) override;
    void selectIspDevice() override;
    void enableDeviceTypeChoice(bool enabled) override;
    void setDeviceIds(std::string_view vid, std::string_view pid) override;
    DeviceIdTexts deviceIds() const override;
    void enableDeviceIds(bool enabled) override;
    void showDeviceInfo(const DeviceInfoTexts& info) override;
    void enableRollingCode(bool enabled) override;
    bool rollingCodeChecked() const override;
    void selectSecurityLevel(int level) override;
    void enableSecurityChoice(bool enabled) override;
    BoxAnswer messageBox(std::string_view text, std::string_view caption, BoxStyle style) override;
    bool runDeviceList(const HidDeviceTable& table) override;
    std::optional<std::string> runChipList() override;
    void runRollingCodeDialog(RollingCodeDialogModel model) override;
    std::optional<std::filesystem::path> chooseFile(const FileDialogSpec& spec) override;
    void focus() override;
    void closeWindow() override;
    void postToWindow(std::function<void()> task) override;
    void runAfter(int ms, std::function<void()> task) override;
    void workerProgress(int position) override;
    void workerStage(UpdateStage stage) override;
    MessageBoxAnswer workerMessageBox(std::string_view text, std::string_view caption,
                                      MessageBoxButtons buttons) override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    void createControls();
    void connectHandlers();
    bool handleKey(QKeyEvent* event);
    void applySkinFaces(const UiSettings& settings);
    void applyBuiltInSkin(const UiSettings& settings);
    void showBackgroundAroundFaces();
    void lightenPlainTexts();
    // What the named operations do to the controls they name.
    void setControlText(Control control, std::string_view text);
    std::string controlText(Control control) const;
    void setTextColor(Control control, Rgb color);
    void enableControls(std::initializer_list<Control> controls, bool enabled);
    void showControls(std::initializer_list<Control> controls, bool visible);
    void checkButton(Control control);
    bool isButtonChecked(Control control) const;

    // Every control's widget, by its Control; the ones the window works with as what they
    // are, taken once when they are made.
    std::array<QWidget*, kControlCount> controls_{};
    PressActionButton* start_ = nullptr;
    PressActionButton* exit_ = nullptr;
    HoverButton* close_ = nullptr;
    HoverButton* loadFile_ = nullptr;
    HoverButton* setRollingCode_ = nullptr;
    SingleLineLabel* version_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QListWidget* log_ = nullptr;
    QButtonGroup* deviceTypeGroup_ = nullptr;
    QButtonGroup* securityGroup_ = nullptr;
    DeviceListDialog* deviceList_ = nullptr;
    ChipListDialog* chipList_ = nullptr;
    std::map<FontSlot, QFont> fonts_;
    QPixmap background_;
    Rgb progressColor_{0, 255, 0};
    BoxResponder boxResponder_;
    std::function<void()> firstFrameHook_;
    QPoint dragOffset_;
    bool dragging_ = false;
    bool shutDownDone_ = false;
    std::unique_ptr<UpdateController> controller_;
};

}  // namespace kzisp
