// The WindowPort side of the updater window: what each named operation does to its
// controls, the boxes and the dialogs.
#include <QAbstractButton>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>

#include "hid/hid_device_table.h"
#include "ui/controls/color_label.h"
#include "ui/controls/single_line_label.h"
#include "ui/controls/skinned_button.h"
#include "ui/controls/transparent_label.h"
#include "ui/dialogs/chip_list_dialog.h"
#include "ui/dialogs/device_list_dialog.h"
#include "ui/dialogs/rolling_code_dialog.h"
#include "ui/main_window/control_factory.h"
#include "ui/main_window/updater_window.h"

namespace kzisp {

namespace {

// The stage line is always recoloured to this dark blue just before its text changes, so any
// colour given to it earlier, by the layout table or a skin, lasts only until the first stage is
// shown.
constexpr Rgb kStageColor{0, 0, 192};

QColor toQColor(Rgb c) {
    return QColor(c.r, c.g, c.b);
}

// Only the two warning styles get an icon; Ok and OkCancel, and any value the switch does not
// list, fall through to a plain box with no icon.
QMessageBox::Icon iconOf(BoxStyle style) {
    switch (style) {
        case BoxStyle::OkExclamation:
            return QMessageBox::Warning;
        case BoxStyle::OkStop:
            return QMessageBox::Critical;
        case BoxStyle::Ok:
        case BoxStyle::OkCancel:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

void UpdaterWindow::setTitle(std::string_view text) {
    setControlText(Control::Title, text);
    // The title line is the taskbar caption as well.
    setWindowTitle(toQString(text));
}

void UpdaterWindow::setWarnings(std::string_view first, std::string_view second) {
    setControlText(Control::Warning, first);
    setControlText(Control::Warning2, second);
}

void UpdaterWindow::setDeviceInfoButtonText(std::string_view text) {
    setControlText(Control::DeviceInfo, text);
}

void UpdaterWindow::setMessage(std::string_view text) {
    setControlText(Control::Message, text);
}

// The colour is set before the text so the new stage text is drawn in the stage colour from its
// first paint.
void UpdaterWindow::showStage(UpdateStage stage) {
    setTextColor(Control::Stage, kStageColor);
    setControlText(Control::Stage, stageText(stage));
}

// The controls the layout table leaves hidden after start-up.
void UpdaterWindow::hideDeveloperControls() {
    // This only hides: controls the table marks visible are left as they are, so a control shown
    // earlier keeps showing unless the table marks it hidden.
    for (const ControlSpec& spec : mainWindowControls()) {
        if (!spec.visible) showControls({spec.control}, false);
    }
}

void UpdaterWindow::enableStart(bool enabled) {
    enableControls({Control::Start}, enabled);
}

void UpdaterWindow::enableLoadFile(bool enabled) {
    enableControls({Control::LoadFile}, enabled);
}

void UpdaterWindow::showLoadFile(bool visible) {
    showControls({Control::LoadFile}, visible);
}

void UpdaterWindow::setPassword(std::string_view text) {
    setControlText(Control::Password, text);
}

std::string UpdaterWindow::password() const {
    return controlText(Control::Password);
}

void UpdaterWindow::enablePassword(bool enabled) {
    enableControls({Control::Password}, enabled);
}

void UpdaterWindow::showPassword(bool visible) {
    // The label and the edit are shown or hidden together so the password caption never stands
    // alone.
    showControls({Control::PasswordLabel, Control::Password}, visible);
}

void UpdaterWindow::selectIspDevice() {
    checkButton(Control::IspDevice);
}

void UpdaterWindow::enableDeviceTypeChoice(bool enabled) {
    enableControls({Control::IspDevice, Control::CustomerDevice}, enabled);
}

void UpdaterWindow::setDeviceIds(std::string_view vid, std::string_view pid) {
    setControlText(Control::Vid, vid);
    setControlText(Control::Pid, pid);
}

DeviceIdTexts UpdaterWindow::deviceIds() const {
    return {controlText(Control::Vid), controlText(Control::Pid)};
}

void UpdaterWindow::enableDeviceIds(bool enabled) {
    enableControls({Control::Vid, Control::Pid}, enabled);
}

void UpdaterWindow::showDeviceInfo(const DeviceInfoTexts& info) {
    setControlText(Control::InfoVid, info.vid);
    setControlText(Control::InfoPid, info.pid);
    setControlText(Control::InfoRev, info.revision);
}

void UpdaterWindow::enableRollingCode(bool enabled) {
    enableControls({Control::EnableRollingCode, Control::SetRollingCode}, enabled);
}

bool UpdaterWindow::rollingCodeChecked() const {
    return isButtonChecked(Control::EnableRollingCode);
}

void UpdaterWindow::selectSecurityLevel(int level) {
    // Level maps by position to the radio, so level 2 checks Cs2; at() throws std::out_of_range
    // for a level outside 0 to 3 rather than reading past the array.
    checkButton(kSecurityLevelControls.at(static_cast<std::size_t>(level)));
}

void UpdaterWindow::enableSecurityChoice(bool enabled) {
    enableControls({Control::Cs0, Control::Cs1, Control::Cs2, Control::Cs3}, enabled);
}

// The widget classes are tried in this order and the first match takes the text; a widget of none
// of these classes keeps its text without any error.
void UpdaterWindow::setControlText(Control which, std::string_view text) {
    QWidget* widget = control(which);
    const QString value = toQString(text);
    // The skinned labels repaint the background under their old text themselves.
    if (auto* transparent = qobject_cast<TransparentLabel*>(widget)) {
        transparent->setText(value);
    } else if (auto* singleLine = qobject_cast<SingleLineLabel*>(widget)) {
        singleLine->setLabelText(value);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(value);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(value);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(value);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(value);
    }
}

// Mirrors setControlText for reading; a widget of none of these classes reads as an empty string.
std::string UpdaterWindow::controlText(Control which) const {
    QWidget* widget = control(which);
    if (auto* singleLine = qobject_cast<SingleLineLabel*>(widget))
        return fromQString(singleLine->labelText());
    if (auto* label = qobject_cast<QLabel*>(widget)) return fromQString(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return fromQString(button->text());
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return fromQString(edit->text());
    if (auto* group = qobject_cast<QGroupBox*>(widget)) return fromQString(group->title());
    return {};
}

void UpdaterWindow::setTextColor(Control which, Rgb color) {
    QWidget* widget = control(which);
    // The controls_ array starts with every entry null, so this check makes a call for a control
    // that has not been created yet do nothing.
    if (widget == nullptr) return;
    const QColor qcolor = toQColor(color);
    if (auto* transparent = qobject_cast<TransparentLabel*>(widget))
        return transparent->setTextColor(qcolor);
    if (auto* colored = qobject_cast<ColorLabel*>(widget)) return colored->setTextColor(qcolor);
    if (auto* singleLine = qobject_cast<SingleLineLabel*>(widget))
        return singleLine->setTextColor(qcolor);
    if (auto* button = qobject_cast<SkinnedButton*>(widget)) return button->setTextColor(qcolor);
    // The fallback sets the window, button and text roles, so plain labels, buttons and edits all
    // take the colour from whichever role they draw with.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, toQColor(color));
    palette.setColor(QPalette::ButtonText, toQColor(color));
    palette.setColor(QPalette::Text, toQColor(color));
    widget->setPalette(palette);
}

void UpdaterWindow::enableControls(std::initializer_list<Control> controls, bool enabled) {
    // There is no null check here: every named control must already have its widget, so these
    // calls are only valid after createControls.
    for (Control which : controls) control(which)->setEnabled(enabled);
}

void UpdaterWindow::showControls(std::initializer_list<Control> controls, bool visible) {
    for (Control which : controls) control(which)->setVisible(visible);
}

void UpdaterWindow::checkButton(Control which) {
    auto* button = qobject_cast<QAbstractButton*>(control(which));
    if (button == nullptr) return;
    // QAbstractButton::setChecked has no effect on a button that is not checkable, so checkability
    // is switched on first; in the exclusive button groups built at creation, checking one radio
    // unchecks the others.
    button->setCheckable(true);
    button->setChecked(true);
}

bool UpdaterWindow::isButtonChecked(Control which) const {
    auto* button = qobject_cast<QAbstractButton*>(control(which));
    return button != nullptr && button->isChecked();
}

void UpdaterWindow::appendLog(std::string_view line) {
    log_->addItem(toQString(line));
    // Selecting the last row scrolls the list to the line just added; with five lines in the log
    // the current row becomes 4.
    log_->setCurrentRow(log_->count() - 1);
}

void UpdaterWindow::setProgressColor(Rgb color) {
    progressColor_ = color;
    // The whole style sheet is rebuilt each time with the new chunk colour, so {0, 255, 0} gives
    // rgb(0,255,0); the constructor calls this with green so the bar is styled before any skin is
    // applied.
    progress_->setStyleSheet(QString("QProgressBar { border: 1px solid gray; background: white; }"
                                     "QProgressBar::chunk { background-color: rgb(%1,%2,%3); }")
                                 .arg(color.r)
                                 .arg(color.g)
                                 .arg(color.b));
}

BoxAnswer UpdaterWindow::messageBox(std::string_view text, std::string_view caption,
                                    BoxStyle style) {
    // A set responder answers in place of the box, so tests and scripted runs never block on a
    // modal dialog.
    if (boxResponder_) return boxResponder_(text, caption, style);
    QMessageBox box(iconOf(style), toQString(caption), toQString(text), QMessageBox::Ok, this);
    if (style == BoxStyle::OkCancel) box.addButton(QMessageBox::Cancel);
    // Anything but Ok counts as Cancel, including closing the box from its title bar.
    return box.exec() == QMessageBox::Ok ? BoxAnswer::Ok : BoxAnswer::Cancel;
}

bool UpdaterWindow::runDeviceList(const HidDeviceTable& table) {
    // The device choice counts as made only when the list dialog ends Accepted.
    return deviceList_->run(table) == QDialog::Accepted;
}

std::optional<std::string> UpdaterWindow::runChipList() {
    return chipList_->run();
}

void UpdaterWindow::runRollingCodeDialog(RollingCodeDialogModel model) {
    RollingCodeDialog dialog(std::move(model), this);
    dialog.exec();
}

std::optional<std::filesystem::path> UpdaterWindow::chooseFile(const FileDialogSpec& spec) {
    QStringList filters;
    // Each filter keeps the caption's text before its first parenthesis and rebuilds the pattern
    // part: caption "Firmware (*.bin)" with pattern "*.bin;*.hex" becomes "Firmware (*.bin
    // *.hex)", and the entries are joined with ";;" as QFileDialog expects.
    for (const FileFilter& f : spec.filters)
        filters << toQString(f.caption).section('(', 0, 0).trimmed() + " (" +
                       toQString(f.pattern).replace(';', ' ') + ")";
    const QString path = QFileDialog::getOpenFileName(this, QString(), toQString(spec.initialName),
                                                      filters.join(";;"));
    // An empty path means the user cancelled the file dialog, which is reported as no file.
    if (path.isEmpty()) return std::nullopt;
    return std::filesystem::path(path.toStdString());
}

void UpdaterWindow::focus() {
    // activateWindow raises the frameless window and setFocus gives it the keyboard, where
    // handleKey then treats Enter as Start.
    activateWindow();
    setFocus();
}

void UpdaterWindow::closeWindow() {
    // Ending with Accepted makes exec in runModal return, after which runModal runs the shut-down
    // and returns that code.
    done(QDialog::Accepted);
}

}  // namespace kzisp
