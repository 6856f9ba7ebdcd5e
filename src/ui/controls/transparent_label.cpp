#include "ui/controls/transparent_label.h"

#include <QPainter>

namespace kzisp {

TransparentLabel::TransparentLabel(QWidget* parent) : QLabel(parent) {
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    // A text too long for one line wraps onto the next, as the message line needs.
    setWordWrap(true);
}

void TransparentLabel::setTextColor(const QColor& color) {
    textColor_ = color;
    update();
}

void TransparentLabel::setText(const QString& text) {
    const QRect before = geometry();
    QLabel::setText(text);
    QWidget* parent = parentWidget();
    if (parent == nullptr || !parent->isVisible()) {
        update();
        return;
    }
    parent->repaint(before.united(geometry()));
}

void TransparentLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(textColor_);
    painter.setFont(font());
    painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextWordWrap, text());
}

}  // namespace kzisp
