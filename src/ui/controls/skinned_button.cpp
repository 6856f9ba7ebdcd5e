/*
 * Shared painting for skinned push buttons. Faces are masked pixmaps, and colours are kept per
 * state. Enter and leave events set a hover flag that picks both the face and the colours.
 * paintEvent fills the state's background, then places face and text by the alignment; subclasses
 * change only which face is drawn, through currentFace.
 */
#include "ui/controls/skinned_button.h"

#include <QEnterEvent>
#include <QPainter>
#include <utility>

namespace kzisp {

QPixmap maskedFace(const QImage& image, QRgb transparent) {
    if (image.isNull()) return {};
    QPixmap face = QPixmap::fromImage(image);
    const QImage opaque = image.convertToFormat(QImage::Format_RGB32);
    // setMask reads the set bits of this mask as the pixels to leave out.
    face.setMask(QBitmap::fromImage(opaque.createMaskFromColor(transparent, Qt::MaskInColor)));
    return face;
}

SkinnedButton::SkinnedButton(QWidget* parent) : QPushButton(parent) {
    const QPalette pal = palette();
    // Every state starts with the palette's button and button-text colours until setColors changes
    // it.
    colors_.fill({pal.color(QPalette::Button), pal.color(QPalette::ButtonText)});
    setAttribute(Qt::WA_Hover);
}

void SkinnedButton::setBitmaps(const QImage& hoverFace, QRgb hoverTransparent,
                               const QImage& normalFace, QRgb normalTransparent) {
    setFaces(maskedFace(hoverFace, hoverTransparent), maskedFace(normalFace, normalTransparent));
}

void SkinnedButton::setFaces(const QPixmap& hoverFace, const QPixmap& normalFace) {
    hoverFace_ = hoverFace;
    normalFace_ = normalFace;
    update();
}

bool SkinnedButton::setAlign(int alignment) {
    // Only values 0 to 3 are accepted; 4 or -1, for example, returns false and keeps the old
    // alignment.
    if (alignment < kAlignHoriz || alignment > kAlignOverlap) return false;
    alignment_ = alignment;
    update();
    return true;
}

void SkinnedButton::setColors(ButtonState state, ButtonColors colors) {
    colors_[static_cast<std::size_t>(state)] = std::move(colors);
    update();
}

void SkinnedButton::setTextColor(const QColor& color) {
    for (ButtonColors& colors : colors_) colors.text = color;
    update();
}

void SkinnedButton::setBackgroundColor(const QColor& color) {
    for (ButtonColors& colors : colors_) colors.background = color;
    update();
}

ButtonColors SkinnedButton::colors(ButtonState state) const {
    return colors_[static_cast<std::size_t>(state)];
}

QPixmap SkinnedButton::currentFace() const {
    // A hovered or pressed button shows the hover face; with no normal face, the hover face is
    // shown in every state.
    if ((hover_ || isDown()) || normalFace_.isNull()) return hoverFace_;
    return normalFace_;
}

void SkinnedButton::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QPushButton::enterEvent(event);
}

void SkinnedButton::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QPushButton::leaveEvent(event);
}

void SkinnedButton::paintEvent(QPaintEvent*) {
    // Hover or pressed wins over focus, so a focused button under the mouse takes the hover
    // colours.
    const ButtonState state = hover_ || isDown() ? ButtonState::Hover
                              : hasFocus()       ? ButtonState::Focus
                                                 : ButtonState::Normal;
    const ButtonColors& colors = colors_[static_cast<std::size_t>(state)];
    QPainter painter(this);
    painter.fillRect(rect(), colors.background);
    paintFaceAndText(painter, currentFace(), colors.text);
}

void SkinnedButton::paintFaceAndText(QPainter& painter, const QPixmap& face, const QColor& text) {
    // A margin of 2 pixels on each side; the face is centred in that area before the alignment
    // moves it.
    const QRect area = rect().adjusted(2, 2, -2, -2);
    QRect faceRect;
    QRect textRect = area;
    if (!face.isNull()) {
        faceRect = QRect(QPoint(), face.size());
        faceRect.moveCenter(area.center());
        // An invalid text colour, empty text or the overlap alignment keeps the face centred.
        if (!text.isValid() || this->text().isEmpty() || alignment_ == kAlignOverlap) {
            // The face stays centred; the text (if any) is drawn across it.
        } else if (alignment_ == kAlignHoriz) {
            faceRect.moveLeft(area.left());
            // The text takes what is left to the right of the face; for example, an area starting
            // at x 2 with a 16-wide face leaves the text starting at x 18.
            textRect.setLeft(faceRect.right() + 1);
        } else if (alignment_ == kAlignHorizRight) {
            faceRect.moveRight(area.right());
            textRect.setRight(faceRect.left() - 1);
        } else {
            faceRect.moveTop(area.top());
            textRect.setTop(faceRect.bottom() + 1);
        }
        painter.drawPixmap(faceRect.topLeft(), face);
    }
    if (this->text().isEmpty()) return;
    // Disabled text always uses the palette's disabled button-text colour, whatever the state
    // colours say.
    painter.setPen(isEnabled() ? text : palette().color(QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, this->text());
}

}  // namespace kzisp
