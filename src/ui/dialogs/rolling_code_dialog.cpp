/*
 * Builds the rolling-code dialog from a model it owns: read-only address and length fields, then
 * the full maximum of caption, value and step columns, of which only the model's box count stay
 * visible. All geometry uses 8-point dialog units, 1.5 and 1.625 pixels per unit. On OK the
 * visible boxes are written back into the model column by column, and then the model's own accept
 * decides. Any failure leaves the dialog open with a warning.
 */
#include "ui/dialogs/rolling_code_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <utility>

#include "ui/controls/hex_edit.h"
#include "ui/dialogs/dialog_units.h"

namespace kzisp {

namespace {

// Column geometry in dialog units; 32-bit-word columns are twice as wide for 8 digits.
constexpr int kLeft = 7;
// A narrow column is 34 units wide with a pitch of 36; a wide one is 68 wide with a pitch of 70.
constexpr int kColumnWidth = 34;
constexpr int kColumnGap = 2;
constexpr int kCaptionTop = 38;
constexpr int kValueTop = 48;
constexpr int kStepLabelTop = 66;
constexpr int kStepTop = 78;
constexpr int kButtonTop = 100;
// The dialog is never narrower than this, however few units the columns need.
constexpr int kBaseWidth = 240;

QLabel* addLabel(QWidget* parent, const char* text, QRect rect) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setGeometry(rect);
    return label;
}

QLineEdit* addReadOnlyBox(QWidget* parent, QRect rect) {
    auto* box = new QLineEdit(parent);
    box->setReadOnly(true);
    box->setGeometry(rect);
    return box;
}

}  // namespace

// model_ is moved in before the build steps because buildColumns reads widenColumns, and the boxes
// must exist before fillFromModel writes into them.
RollingCodeDialog::RollingCodeDialog(RollingCodeDialogModel model, QWidget* parent)
    : QDialog(parent), model_(std::move(model)) {
    setWindowTitle(QString::fromLatin1(kRollingCodeDialogCaption.data(),
                                       static_cast<qsizetype>(kRollingCodeDialogCaption.size())));
    buildFixedControls();
    buildColumns();
    fillFromModel();
}

void RollingCodeDialog::buildFixedControls() {
    addLabel(this, "Start Address :", dialogRect(kLeft, 8, 62, 10));
    addressBox_ = addReadOnlyBox(this, dialogRect(72, 6, 50, 12));
    lengthLabel_ = new QLabel(QStringLiteral("Word Length :"), this);
    lengthLabel_->setGeometry(dialogRect(134, 8, 58, 10));
    lengthBox_ = addReadOnlyBox(this, dialogRect(194, 6, 30, 12));
    addLabel(this, "Rolling Value :", dialogRect(kLeft, 26, 60, 10));
    addLabel(this, "Step Value :", dialogRect(kLeft, kStepLabelTop, 60, 10));
}

void RollingCodeDialog::buildColumns() {
    const int width = model_.widenColumns() ? 2 * kColumnWidth : kColumnWidth;
    const int pitch = width + kColumnGap;
    // Every column is created whether or not the model uses it; fillFromModel hides the extras, so
    // the layout and the width do not depend on the box count.
    for (std::size_t i = 0; i < kRollingCodeMaxBoxes; ++i) {
        const int x = kLeft + static_cast<int>(i) * pitch;
        captions_[i] = addLabel(this, "", dialogRect(x, kCaptionTop, width, 9));
        captions_[i]->setAlignment(Qt::AlignHCenter);
        valueBoxes_[i] = new HexEdit(this);
        valueBoxes_[i]->setGeometry(dialogRect(x, kValueTop, width, 12));
        stepBoxes_[i] = new HexEdit(this);
        stepBoxes_[i]->setGeometry(dialogRect(x, kStepTop, width, 12));
        for (HexEdit* box : {valueBoxes_[i], stepBoxes_[i]}) box->setUpperCase(true);
    }
    // This adds a 7-unit margin on each side of the columns; the dialog grows past 240 units only
    // when this sum does.
    const int columnsRight = kLeft + static_cast<int>(kRollingCodeMaxBoxes) * pitch + kLeft;
    const int dialogWidth = std::max(kBaseWidth, columnsRight);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    // OK ends 10 units left of the centre and Cancel starts 10 units right of it; at a width of
    // 240 units they start at 60 and 130.
    ok->setGeometry(dialogRect(dialogWidth / 2 - 60, kButtonTop, 50, 14));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setGeometry(dialogRect(dialogWidth / 2 + 10, kButtonTop, 50, 14));
    connect(ok, &QPushButton::clicked, this, &RollingCodeDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // At 240 units wide the window is 360 × 197 pixels: (240·6+2)/4 and (121·13+4)/8.
    setFixedSize(dialogX(dialogWidth), dialogY(kButtonTop + 21));
}

void RollingCodeDialog::fillFromModel() {
    addressBox_->setText(QString::fromStdString(model_.addressText()));
    lengthBox_->setText(QString::fromStdString(model_.lengthText()));
    // An empty label from the model keeps the "Word Length :" text set at build time.
    if (!model_.lengthLabel().empty())
        lengthLabel_->setText(QString::fromLatin1(
            model_.lengthLabel().data(), static_cast<qsizetype>(model_.lengthLabel().size())));
    // A model count above the number of built columns is capped, so only columns that exist are
    // touched.
    const std::size_t shown = std::min(model_.boxCount(), kRollingCodeMaxBoxes);
    for (std::size_t i = 0; i < kRollingCodeMaxBoxes; ++i) {
        const bool visible = i < shown;
        for (QWidget* w :
             {static_cast<QWidget*>(captions_[i]), static_cast<QWidget*>(valueBoxes_[i]),
              static_cast<QWidget*>(stepBoxes_[i])})
            w->setVisible(visible);
        if (!visible) continue;
        valueBoxes_[i]->setMaxLength(model_.boxDigits());
        stepBoxes_[i]->setMaxLength(model_.boxDigits());
        // at() throws std::out_of_range if the model's lists are shorter than its box count.
        valueBoxes_[i]->setText(QString::fromStdString(model_.valueBoxes().at(i)));
        stepBoxes_[i]->setText(QString::fromStdString(model_.stepBoxes().at(i)));
        captions_[i]->setText(QString::fromStdString(model_.captions().at(i)));
    }
}

bool RollingCodeDialog::storeBoxes(std::string& error) {
    const std::size_t shown = std::min(model_.boxCount(), kRollingCodeMaxBoxes);
    // Columns are handled in turn, the value before the step. The first box the model rejects
    // stops the loop, and columns before it stay stored in the model.
    for (std::size_t i = 0; i < shown; ++i) {
        if (!model_.setValueBox(i, valueBoxes_[i]->text().toStdString()) ||
            !model_.setStepBox(i, stepBoxes_[i]->text().toStdString())) {
            error = "Only hexadecimal digits fit in the boxes.";
            return false;
        }
    }
    return model_.accept(error);
}

void RollingCodeDialog::accept() {
    std::string error;
    if (!storeBoxes(error)) {
        // The warning takes the window title as its caption; returning without QDialog::accept
        // keeps the dialog open.
        QMessageBox::warning(this, windowTitle(), QString::fromStdString(error));
        return;
    }
    QDialog::accept();
}

}  // namespace kzisp
