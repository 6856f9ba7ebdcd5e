// "DEVICE LIST": the interfaces the device search found, one checked row each, for the
// operator to confirm before the update starts. The check marks are informative only:
// the update always programs the first interface of the table.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QPushButton;
class QTreeWidget;

namespace kzisp {

class HidDeviceTable;

class DeviceListDialog : public QDialog {
    Q_OBJECT

  public:
    explicit DeviceListDialog(QWidget* parent = nullptr);

    // Fills the list from the table and runs the dialog; QDialog::Accepted on OK.
    int run(const HidDeviceTable& table);

    // Rebuilds the rows, every one checked. All entries of the table are shown, the tenth
    // included: the table holds ten, and a row the operator cannot see is a device they
    // cannot account for.
    void load(const HidDeviceTable& table);
    void loadSerials(const std::vector<std::string>& serials);

    int rowCount() const;
    bool isRowChecked(int row) const;
    QString rowText(int row) const;
    QPushButton* selectAllButton() const { return selectAll_; }

  private:
    void onSelectAll();

    QTreeWidget* list_ = nullptr;
    QPushButton* selectAll_ = nullptr;
    bool checkAllNext_ = true;
};

}  // namespace kzisp
