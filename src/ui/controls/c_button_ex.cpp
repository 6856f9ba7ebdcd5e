#include "ui/controls/c_button_ex.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOption>

namespace kzisp {

CButtonEx::CButtonEx(QWidget* parent) : SkinnedButton(parent) {
    // Mouse presses never reach the base class, so clicked() only comes from the keyboard.
    connect(this, &QPushButton::clicked, this, &CButtonEx::commandPressed);
}

void CButtonEx::setDisabledBitmap(const QImage& face, QRgb transparent) {
    disabledFace_ = MaskedFace(face, transparent);
    update();
}

void CButtonEx::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    emit commandPressed();
}

void CButtonEx::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

QPixmap CButtonEx::currentFace() const {
    if (isEnabled()) return SkinnedButton::currentFace();
    if (!disabledFace_.isNull()) return disabledFace_;
    const QPixmap face = SkinnedButton::currentFace();
    if (face.isNull()) return face;
    QStyleOption option;
    option.initFrom(this);
    return style()->generatedIconPixmap(QIcon::Disabled, face, &option);
}

}  // namespace kzisp
