// The WindowPort side of the main window: texts, states, boxes and the list dialogs.
#include <QAbstractButton>
#include <QFileDialog>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>

#include "catalogue/chip_catalogue.h"
#include "hid/hid_device_table.h"
#include "ui/main_window/ckzm30110_ispdlg.h"
#include "ui/main_window/control_factory.h"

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

void CKZM30110_ISPDlg::setText(int id, std::string_view text) {
    QWidget* widget = control(id);
    const QString value = ToQString(text);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(value);
        // The transparent label's old text must not stay on the background.
        update(label->geometry());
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

std::string CKZM30110_ISPDlg::text(int id) const {
    QWidget* widget = control(id);
    if (auto* label = qobject_cast<QLabel*>(widget)) return FromQString(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return FromQString(button->text());
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return FromQString(edit->text());
    if (auto* group = qobject_cast<QGroupBox*>(widget)) return FromQString(group->title());
    return {};
}

void CKZM30110_ISPDlg::setTextColor(int id, Rgb color) {
    QWidget* widget = control(id);
    if (widget == nullptr) return;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, ToQColor(color));
    palette.setColor(QPalette::ButtonText, ToQColor(color));
    palette.setColor(QPalette::Text, ToQColor(color));
    widget->setPalette(palette);
}

void CKZM30110_ISPDlg::enable(int id, bool enabled) {
    if (QWidget* widget = control(id)) widget->setEnabled(enabled);
}

void CKZM30110_ISPDlg::show(int id, bool visible) {
    if (QWidget* widget = control(id)) widget->setVisible(visible);
}

bool CKZM30110_ISPDlg::isChecked(int id) const {
    auto* button = qobject_cast<QAbstractButton*>(control(id));
    return button != nullptr && button->isChecked();
}

void CKZM30110_ISPDlg::setChecked(int id, bool checked) {
    auto* button = qobject_cast<QAbstractButton*>(control(id));
    if (button == nullptr) return;
    button->setCheckable(true);
    button->setChecked(checked);
}

void CKZM30110_ISPDlg::appendLog(std::string_view line) {
    auto* list = qobject_cast<QListWidget*>(control(kIdLog));
    if (list == nullptr) return;
    list->addItem(ToQString(line));
    list->setCurrentRow(list->count() - 1);
}

void CKZM30110_ISPDlg::setProgressColor(Rgb color) {
    progressColor_ = color;
    progress_->setStyleSheet(QString("QProgressBar { border: 1px solid gray; background: white; }"
                                     "QProgressBar::chunk { background-color: rgb(%1,%2,%3); }")
                                 .arg(color.r)
                                 .arg(color.g)
                                 .arg(color.b));
}

BoxAnswer CKZM30110_ISPDlg::messageBox(std::string_view text, std::string_view caption,
                                       BoxStyle style) {
    if (boxResponder_) return boxResponder_(text, caption, style);
    QMessageBox box(IconOf(style), ToQString(caption), ToQString(text), QMessageBox::Ok, this);
    if (style == BoxStyle::OkCancel) box.addButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok ? BoxAnswer::Ok : BoxAnswer::Cancel;
}

// A plain choice until the skinned device list is in: the devices of the last search.
bool CKZM30110_ISPDlg::runDeviceList(const HidDeviceTable& table) {
    QString lines;
    for (uint32_t i = 0; i < table.deviceCount() && i < HidDeviceTable::kSlotCount; ++i)
        lines += ToQString(table.entry(i).pathText()) + '\n';
    return messageBox(FromQString("DEVICE LIST\n" + lines), "kzisp", BoxStyle::OkCancel) ==
           BoxAnswer::Ok;
}

std::optional<std::string> CKZM30110_ISPDlg::runChipList() {
    QStringList names;
    for (const ChipNameEntry& entry : kChipNames) names << ToQString(entry.name);
    bool ok = false;
    const QString chosen = QInputDialog::getItem(this, "CHIP LIST", "Chip", names, 0, false, &ok);
    if (!ok) return std::nullopt;
    return FromQString(chosen);
}

std::optional<std::filesystem::path> CKZM30110_ISPDlg::chooseFile(const FileDialogSpec& spec) {
    QStringList filters;
    for (const FileFilter& f : spec.filters)
        filters << ToQString(f.caption).section('(', 0, 0).trimmed() + " (" +
                       ToQString(f.pattern).replace(';', ' ') + ")";
    const QString path = QFileDialog::getOpenFileName(this, QString(), ToQString(spec.initialName),
                                                      filters.join(";;"));
    if (path.isEmpty()) return std::nullopt;
    return std::filesystem::path(path.toStdString());
}

void CKZM30110_ISPDlg::focus() {
    activateWindow();
    setFocus();
}

void CKZM30110_ISPDlg::endDialog(int code) {
    done(code);
}

}  // namespace kzisp
