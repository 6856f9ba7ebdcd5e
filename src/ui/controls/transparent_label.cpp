#include "ui/controls/transparent_label.h"

#include <QPainter>

namespace kzisp {

TransparentLabel::TransparentLabel(QWidget* parent) : QLabel(parent) {
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    // Like the dialog statics it stands for, a text too long for one line wraps.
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
