/*
 * Paints its own optional background and one left-aligned, vertically centred line: the label
 * text, or QLabel's text while that is empty.
 */
#include "ui/controls/single_line_label.h"

#include <QPainter>

namespace kzisp {

SingleLineLabel::SingleLineLabel(QWidget* parent)
    : QLabel(parent),
      background_(palette().color(QPalette::Button)),
      textColor_(palette().color(QPalette::WindowText)) {
    setAutoFillBackground(false);
}

void SingleLineLabel::setTransparent(bool transparent) {
    transparent_ = transparent;
    setAttribute(Qt::WA_TranslucentBackground, transparent);
    update();
}

void SingleLineLabel::setLabelText(const QString& text) {
    labelText_ = text;
    // The parent redraws the label's rectangle, so a transparent label's old text is cleared
    // before the new one is drawn.
    if (QWidget* parent = parentWidget()) {
        parent->update(geometry());
    } else {
        update();
    }
}

void SingleLineLabel::setTextColor(const QColor& color) {
    textColor_ = color;
    update();
}

void SingleLineLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // With transparency on, the fill is skipped and the parent shows through.
    if (!transparent_) painter.fillRect(rect(), background_);
    painter.setPen(textColor_);
    const QString& shown = labelText_.isEmpty() ? text() : labelText_;
    painter.drawText(
        rect(), static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
}

}  // namespace kzisp
