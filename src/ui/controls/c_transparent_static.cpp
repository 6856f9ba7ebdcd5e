/*
 * A word-wrapping label that paints only its text, in its own colour, and leaves the background to
 * the parent.
 */
#include "ui/controls/c_transparent_static.h"

#include <QPainter>

namespace kzisp {

CTransparentStatic::CTransparentStatic(QWidget* parent) : QLabel(parent) {
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    // Like the dialog statics it stands for, a text too long for one line wraps.
    setWordWrap(true);
}

void CTransparentStatic::setTextColor(const QColor& color) {
    textColor_ = color;
    update();
}

void CTransparentStatic::setText(const QString& text) {
    // The old geometry is kept because the new text may change it; the parent then repaints both
    // areas.
    const QRect before = geometry();
    QLabel::setText(text);
    QWidget* parent = parentWidget();
    // With no parent, or a hidden one, a queued update of the label itself is enough.
    if (parent == nullptr || !parent->isVisible()) {
        update();
        return;
    }
    parent->repaint(before.united(geometry()));
}

void CTransparentStatic::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(textColor_);
    painter.setFont(font());
    painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextWordWrap, text());
}

}  // namespace kzisp
