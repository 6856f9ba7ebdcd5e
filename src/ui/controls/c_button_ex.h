// The skinned push button whose command fires the moment the mouse button goes down
// (Start and the second exit button): operators expect the update to begin on the press,
// and no second command follows on release.
#pragma once

#include "ui/controls/skinned_button.h"

namespace kzisp {

class CButtonEx : public SkinnedButton {
    Q_OBJECT

  public:
    explicit CButtonEx(QWidget* parent = nullptr);

    // The face drawn while the button is disabled; without one the face is drawn greyed.
    void setDisabledBitmap(const QImage& face, QRgb transparent);

  signals:
    // The button's command: on the left press, or on a keyboard click.
    void commandPressed();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    QPixmap currentFace() const override;

  private:
    QPixmap disabledFace_;
};

}  // namespace kzisp
