// The WindowPort side of the main window: texts, states, boxes and the list dialogs.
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
#include "ui/main_window/control_factory.h"
#include "ui/main_window/updater_window.h"

namespace kzisp {

namespace {

QColor ToQColor(Rgb c) {
    return QColor(c.r, c.g, c.b);
}

QMessageBox::Icon IconOf(BoxStyle style) {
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

void UpdaterWindow::setText(int id, std::string_view text) {
    QWidget* widget = control(id);
    const QString value = ToQString(text);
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
    // The title line is the taskbar caption as well.
    if (id == kIdTitle) setWindowTitle(value);
}

std::string UpdaterWindow::text(int id) const {
    QWidget* widget = control(id);
    if (auto* singleLine = qobject_cast<SingleLineLabel*>(widget))
        return FromQString(singleLine->labelText());
    if (auto* label = qobject_cast<QLabel*>(widget)) return FromQString(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return FromQString(button->text());
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return FromQString(edit->text());
    if (auto* group = qobject_cast<QGroupBox*>(widget)) return FromQString(group->title());
    return {};
}

void UpdaterWindow::setTextColor(int id, Rgb color) {
    QWidget* widget = control(id);
    if (widget == nullptr) return;
    const QColor qcolor = ToQColor(color);
    if (auto* transparent = qobject_cast<TransparentLabel*>(widget))
        return transparent->setTextColor(qcolor);
    if (auto* colored = qobject_cast<ColorLabel*>(widget)) return colored->setTextColor(qcolor);
    if (auto* singleLine = qobject_cast<SingleLineLabel*>(widget))
        return singleLine->setTextColor(qcolor);
    if (auto* button = qobject_cast<SkinnedButton*>(widget)) {
        for (int slot : {kColorFgIn, kColorFgOut, kColorFgFocus}) button->setColor(slot, qcolor);
        return;
    }
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, ToQColor(color));
    palette.setColor(QPalette::ButtonText, ToQColor(color));
    palette.setColor(QPalette::Text, ToQColor(color));
    widget->setPalette(palette);
}

void UpdaterWindow::enable(int id, bool enabled) {
    if (QWidget* widget = control(id)) widget->setEnabled(enabled);
}

void UpdaterWindow::show(int id, bool visible) {
    if (QWidget* widget = control(id)) widget->setVisible(visible);
}

bool UpdaterWindow::isChecked(int id) const {
    auto* button = qobject_cast<QAbstractButton*>(control(id));
    return button != nullptr && button->isChecked();
}

void UpdaterWindow::setChecked(int id, bool checked) {
    auto* button = qobject_cast<QAbstractButton*>(control(id));
    if (button == nullptr) return;
    button->setCheckable(true);
    button->setChecked(checked);
}

void UpdaterWindow::appendLog(std::string_view line) {
    auto* list = qobject_cast<QListWidget*>(control(kIdLog));
    if (list == nullptr) return;
    list->addItem(ToQString(line));
    list->setCurrentRow(list->count() - 1);
}

void UpdaterWindow::setProgressColor(Rgb color) {
    progressColor_ = color;
    progress_->setStyleSheet(QString("QProgressBar { border: 1px solid gray; background: white; }"
                                     "QProgressBar::chunk { background-color: rgb(%1,%2,%3); }")
                                 .arg(color.r)
                                 .arg(color.g)
                                 .arg(color.b));
}

BoxAnswer UpdaterWindow::messageBox(std::string_view text, std::string_view caption,
                                    BoxStyle style) {
    if (boxResponder_) return boxResponder_(text, caption, style);
    QMessageBox box(IconOf(style), ToQString(caption), ToQString(text), QMessageBox::Ok, this);
    if (style == BoxStyle::OkCancel) box.addButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok ? BoxAnswer::Ok : BoxAnswer::Cancel;
}

bool UpdaterWindow::runDeviceList(const HidDeviceTable& table) {
    return deviceList_->run(table) == QDialog::Accepted;
}

std::optional<std::string> UpdaterWindow::runChipList() {
    return chipList_->run();
}

std::optional<std::filesystem::path> UpdaterWindow::chooseFile(const FileDialogSpec& spec) {
    QStringList filters;
    for (const FileFilter& f : spec.filters)
        filters << ToQString(f.caption).section('(', 0, 0).trimmed() + " (" +
                       ToQString(f.pattern).replace(';', ' ') + ")";
    const QString path = QFileDialog::getOpenFileName(this, QString(), ToQString(spec.initialName),
                                                      filters.join(";;"));
    if (path.isEmpty()) return std::nullopt;
    return std::filesystem::path(path.toStdString());
}

void UpdaterWindow::focus() {
    activateWindow();
    setFocus();
}

void UpdaterWindow::endDialog(int code) {
    done(code);
}

}  // namespace kzisp
