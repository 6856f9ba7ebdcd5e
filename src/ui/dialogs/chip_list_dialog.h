// "CHIP LIST": the operator names the chip before a firmware file is loaded. The chosen
// name survives between runs, but OK stays disabled until a chip is clicked in this run,
// so an earlier choice is never confirmed by accident.
#pragma once

#include <QDialog>
#include <optional>
#include <string>

class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace kzisp {

class ChipListDialog : public QDialog {
    Q_OBJECT

  public:
    explicit ChipListDialog(QWidget* parent = nullptr);

    // Rebuilds the list and runs the dialog: the chosen name on OK, nothing on Cancel.
    std::optional<std::string> run();

    // What run() does before the dialog shows: the 39 names, OK disabled.
    void prepare();

    const std::string& chosenName() const { return chosen_; }
    QListWidget* list() const { return list_; }
    QPushButton* okButton() const { return ok_; }

  private:
    bool takeSelection();
    void fitColumnsToNames();

    QListWidget* list_ = nullptr;
    QPushButton* ok_ = nullptr;
    std::string chosen_;
};

}  // namespace kzisp
