/*
 * A label that paints itself: an optional background fill, then one left-aligned, vertically
 * centred line of the stored label text, or of QLabel's text while that is empty.
 */
#include "ui/controls/c_label_ex.h"

#include <QPainter>

namespace kzisp {

CLabelEx::CLabelEx(QWidget* parent)
    : QLabel(parent),
      background_(palette().color(QPalette::Button)),
      textColor_(palette().color(QPalette::WindowText)) {
    setAutoFillBackground(false);
}

void CLabelEx::setTransparent(bool transparent) {
    transparent_ = transparent;
    setAttribute(Qt::WA_TranslucentBackground, transparent);
    update();
}

void CLabelEx::setLabelText(const QString& text) {
    labelText_ = text;
    // The parent redraws the label's rectangle as well, so a transparent label's old text is
    // covered by whatever lies behind it.
    if (QWidget* parent = parentWidget()) {
        parent->update(geometry());
    } else {
        update();
    }
}

void CLabelEx::setBackgroundColor(const QColor& color) {
    background_ = color;
    update();
}

void CLabelEx::setTextColor(const QColor& color) {
    textColor_ = color;
    update();
}

void CLabelEx::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A transparent label skips the fill, so the parent shows through.
    if (!transparent_) painter.fillRect(rect(), background_);
    painter.setPen(textColor_);
    const QString& shown = labelText_.isEmpty() ? text() : labelText_;
    painter.drawText(
        rect(), static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
}

}  // namespace kzisp
