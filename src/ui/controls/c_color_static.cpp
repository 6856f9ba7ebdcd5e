/*
 * A label with its own filled background, starting on the palette's button colour with black text;
 * each colour change goes through the palette.
 */
#include "ui/controls/c_color_static.h"

namespace kzisp {

CColorStatic::CColorStatic(QWidget* parent) : QLabel(parent) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
}

void CColorStatic::setTextColor(const QColor& color) {
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
    // Repainted at once rather than queued, but only while the label is shown.
    if (isVisible()) repaint();
}

void CColorStatic::setBackgroundColor(const QColor& color) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
    update();
}

}  // namespace kzisp
