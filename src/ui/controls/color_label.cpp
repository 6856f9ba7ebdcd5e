/*
 * A label filled with the palette's button colour and black text by default; a change of text
 * colour repaints it at once while it is visible.
 */
#include "ui/controls/color_label.h"

namespace kzisp {

ColorLabel::ColorLabel(QWidget* parent) : QLabel(parent) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
}

void ColorLabel::setTextColor(const QColor& color) {
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
    if (isVisible()) repaint();
}

}  // namespace kzisp
