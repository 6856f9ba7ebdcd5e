// The skinned push button whose command fires the moment the mouse button goes down
// (Start and the second exit button): operators expect the update to begin on the press,
// and no second command follows on release.
#pragma once

#include "ui/controls/skinned_button.h"

namespace kzisp {

class PressActionButton : public SkinnedButton {
    Q_OBJECT

  public:
    explicit PressActionButton(QWidget* parent = nullptr);

    // The face drawn while the button is disabled; without one the face is drawn greyed.
    void setDisabledBitmap(const QImage& face, QRgb transparent);
    void setDisabledFace(const QPixmap& face);
    // Without a face bitmap (no skin) the button draws itself as a plain flat button with
    // this label (its own text when it has one), so the program stays usable unskinned.
    void setPlainLabel(const QString& label);
    const QString& plainLabel() const { return plainLabel_; }

  signals:
    // The button's command: on the left press, or on a keyboard click.
    void commandPressed();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    QPixmap currentFace() const override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void paintPlainFace();

    QPixmap disabledFace_;
    QString plainLabel_;
};

}  // namespace kzisp
