/*
 * Shows one checkable row per device serial in a fixed-size dialog laid out in 10-point dialog
 * units, with OK, Select All and Cancel buttons. run fills the rows from the table's entries and
 * then blocks in exec until OK or Cancel. Callers read the outcome back through rowCount,
 * isRowChecked and rowText. Each rebuild leaves every row checked and sets Select All to uncheck
 * next; each later press switches all rows and the action that follows.
 */
#include "ui/dialogs/device_list_dialog.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

#include "hid/hid_device_table.h"
#include "ui/dialogs/dialog_units.h"

namespace kzisp {

namespace {

constexpr int kListId = 1009;
// Each row stores its position in the serial list under this role, so a row records which serial
// it came from.
constexpr int kRowIndexRole = Qt::UserRole;

// A button is 50 × 14 units in the 10-point font, which is 88 × 28 pixels. Auto-default is off so
// that focusing a button does not make it the one that Enter presses.
QPushButton* addButton(QDialog* dialog, const char* text, int x, int y) {
    auto* button = new QPushButton(QString::fromLatin1(text), dialog);
    button->setGeometry(dialogRect(x, y, 50, 14, kDialogFont10));
    button->setAutoDefault(false);
    return button;
}

}  // namespace

DeviceListDialog::DeviceListDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("DEVICE LIST"));
    setFont(dialogFont(font()));
    // The 212 × 154 units come to 371 × 308 pixels: (212·7+2)/4 and (154·16+4)/8, with integer
    // division dropping the half.
    setFixedSize(dialogX(212, kDialogFont10), dialogY(154, kDialogFont10));
    list_ = new QTreeWidget(this);
    list_->setObjectName(QString::number(kListId));
    list_->setGeometry(dialogRect(8, 8, 197, 119, kDialogFont10));
    list_->setRootIsDecorated(false);
    list_->setColumnCount(1);
    list_->setHeaderLabels({QStringLiteral("Device Name")});
    list_->header()->setStretchLastSection(true);

    QPushButton* ok = addButton(this, "OK", 9, 133);
    selectAll_ = addButton(this, "Select All", 82, 133);
    QPushButton* cancel = addButton(this, "Cancel", 154, 133);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(selectAll_, &QPushButton::clicked, this, &DeviceListDialog::onSelectAll);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int DeviceListDialog::run(const HidDeviceTable& table) {
    load(table);
    return exec();
}

void DeviceListDialog::load(const HidDeviceTable& table) {
    std::vector<std::string> serials;
    for (const HidDeviceEntry& entry : table.devices()) serials.push_back(entry.serial);
    loadSerials(serials);
}

void DeviceListDialog::loadSerials(const std::vector<std::string>& serials) {
    // clear deletes the old rows, so a second load replaces the list instead of appending to it.
    list_->clear();
    int index = 0;
    for (const std::string& serial : serials) {
        auto* row = new QTreeWidgetItem(list_);
        row->setText(0,
                     QString::fromLocal8Bit(serial.data(), static_cast<qsizetype>(serial.size())));
        row->setData(0, kRowIndexRole, index++);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(0, Qt::Unchecked);
    }
    // Setting the flag and then running onSelectAll leaves every row checked and the flag false,
    // so the first press of Select All unchecks them all.
    checkAllNext_ = true;
    onSelectAll();
}

void DeviceListDialog::onSelectAll() {
    const Qt::CheckState state = checkAllNext_ ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        list_->topLevelItem(i)->setCheckState(0, state);
    checkAllNext_ = !checkAllNext_;
}

int DeviceListDialog::rowCount() const {
    return list_->topLevelItemCount();
}

bool DeviceListDialog::isRowChecked(int row) const {
    const QTreeWidgetItem* item = list_->topLevelItem(row);
    // A row index out of range has no item and counts as unchecked.
    return item != nullptr && item->checkState(0) == Qt::Checked;
}

QString DeviceListDialog::rowText(int row) const {
    const QTreeWidgetItem* item = list_->topLevelItem(row);
    // A row index out of range gives an empty string.
    return item != nullptr ? item->text(0) : QString();
}

}  // namespace kzisp
