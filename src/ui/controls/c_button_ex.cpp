/*
 * Emits its command on the left mouse press instead of on release. Presses and releases are
 * accepted here and not passed on, so QPushButton's click handling runs only from the keyboard,
 * and both routes reach commandPressed. A disabled button shows its stored disabled face, or else
 * the style's greyed copy of its current face. A button with no face paints itself as a flat
 * palette button.
 */
#include "ui/controls/c_button_ex.h"

#include <QMouseEvent>
#include <QPainter>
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

void CButtonEx::setPlainLabel(const QString& label) {
    plainLabel_ = label;
    update();
}

void CButtonEx::mousePressEvent(QMouseEvent* event) {
    // Other mouse buttons are ignored, so the event can travel on to the parent, and they trigger
    // no command.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    emit commandPressed();
}

void CButtonEx::mouseReleaseEvent(QMouseEvent* event) {
    // Accepted without calling the base class, so a mouse release never emits clicked() and the
    // command fires only once.
    event->accept();
}

QPixmap CButtonEx::currentFace() const {
    if (isEnabled()) return SkinnedButton::currentFace();
    if (!disabledFace_.isNull()) return disabledFace_;
    const QPixmap face = SkinnedButton::currentFace();
    if (face.isNull()) return face;
    QStyleOption option;
    option.initFrom(this);
    // The greyed copy is made by the current style, the same look it gives disabled icons.
    return style()->generatedIconPixmap(QIcon::Disabled, face, &option);
}

void CButtonEx::paintEvent(QPaintEvent* event) {
    if (hasFace()) return SkinnedButton::paintEvent(event);
    paintPlainFace();
}

// The skin's colours are chosen for its faces (white text, nothing behind it), so the plain
// face takes the palette's button colours instead.
void CButtonEx::paintPlainFace() {
    QPainter painter(this);
    const QPalette& pal = palette();
    const bool active = isEnabled() && (isHovering() || isDown());
    painter.fillRect(rect(), active ? pal.color(QPalette::Midlight) : pal.color(QPalette::Button));
    painter.setPen(pal.color(hasFocus() ? QPalette::Highlight : QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    painter.setPen(pal.color(group, QPalette::ButtonText));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine,
                     text().isEmpty() ? plainLabel_ : text());
}

}  // namespace kzisp
