/*
 * A skinned button whose command fires on the left mouse press. Presses and releases are accepted
 * and kept from QPushButton, so its clicked() only comes from the keyboard, and either route emits
 * commandPressed. A disabled button shows the face set by setDisabledFace or setDisabledBitmap, or
 * else a style-greyed copy of its face. Without any skin face it draws a flat palette button
 * labelled with its text, or with the plain label when the text is empty.
 */
#include "ui/controls/press_action_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace kzisp {

PressActionButton::PressActionButton(QWidget* parent) : SkinnedButton(parent) {
    // Mouse presses never reach the base class, so clicked() only comes from the keyboard.
    connect(this, &QPushButton::clicked, this, &PressActionButton::commandPressed);
}

void PressActionButton::setDisabledBitmap(const QImage& face, QRgb transparent) {
    // maskedFace cuts out the transparent colour before the pixmap is stored.
    setDisabledFace(maskedFace(face, transparent));
}

void PressActionButton::setDisabledFace(const QPixmap& face) {
    disabledFace_ = face;
    update();
}

void PressActionButton::setPlainLabel(const QString& label) {
    plainLabel_ = label;
    update();
}

void PressActionButton::mousePressEvent(QMouseEvent* event) {
    // Right and middle presses are ignored, so they pass to the parent and fire nothing.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    emit commandPressed();
}

void PressActionButton::mouseReleaseEvent(QMouseEvent* event) {
    // Swallowed, so no release-time clicked() follows the command already sent on the press.
    event->accept();
}

QPixmap PressActionButton::currentFace() const {
    if (isEnabled()) return SkinnedButton::currentFace();
    if (!disabledFace_.isNull()) return disabledFace_;
    const QPixmap face = SkinnedButton::currentFace();
    if (face.isNull()) return face;
    QStyleOption option;
    option.initFrom(this);
    return style()->generatedIconPixmap(QIcon::Disabled, face, &option);
}

void PressActionButton::paintEvent(QPaintEvent* event) {
    if (hasFace()) return SkinnedButton::paintEvent(event);
    paintPlainFace();
}

// The skin's colours are chosen for its faces (white text, nothing behind it), so the plain
// face takes the palette's button colours instead.
void PressActionButton::paintPlainFace() {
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
