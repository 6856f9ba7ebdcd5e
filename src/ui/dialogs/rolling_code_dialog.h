// "Rolling Code": shows the rolling-code file's address and length, and lets the operator
// set the value and the step, one hexadecimal box per word (most significant on the left).
#pragma once

#include <QDialog>
#include <array>

#include "settings/rolling_code_dialog_model.h"

class QLabel;
class QLineEdit;

namespace kzisp {

class HexEdit;

class RollingCodeDialog : public QDialog {
    Q_OBJECT

  public:
    explicit RollingCodeDialog(RollingCodeDialogModel model, QWidget* parent = nullptr);

    HexEdit* valueBox(std::size_t index) const { return valueBoxes_.at(index); }
    HexEdit* stepBox(std::size_t index) const { return stepBoxes_.at(index); }
    QLabel* caption(std::size_t index) const { return captions_.at(index); }
    QLabel* lengthLabel() const { return lengthLabel_; }
    QLineEdit* addressBox() const { return addressBox_; }
    QLineEdit* lengthBox() const { return lengthBox_; }

  public slots:
    // Writes Count and Step; on a failure the reason is shown and the dialog stays open.
    void accept() override;

  private:
    void buildFixedControls();
    void buildColumns();
    void fillFromModel();
    bool storeBoxes(std::string& error);

    RollingCodeDialogModel model_;
    QLineEdit* addressBox_ = nullptr;
    QLineEdit* lengthBox_ = nullptr;
    QLabel* lengthLabel_ = nullptr;
    std::array<HexEdit*, kRollingCodeMaxBoxes> valueBoxes_{};
    std::array<HexEdit*, kRollingCodeMaxBoxes> stepBoxes_{};
    std::array<QLabel*, kRollingCodeMaxBoxes> captions_{};
};

}  // namespace kzisp
