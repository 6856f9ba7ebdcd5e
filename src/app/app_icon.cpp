/*
 * Checks the environment before Qt starts, then lets a message handler turn Qt's fatal
 * platform-plugin failure into advice and exit code kExitNoDisplay. catchPlatformFailure and
 * releasePlatformFailure must be called in pairs around QApplication's construction: the first
 * saves the handler Qt had in a file-level variable, and the second restores it. While the handler
 * is installed, non-fatal messages still go to the saved handler.
 */
#include "app/app_icon.h"

#include <QLinearGradient>

#include "ui/drawn_picture.h"

namespace kzisp {

namespace {

// The picture is drawn on a 100 × 100 grid and scaled.
constexpr qreal kGrid = 100.0;
constexpr int kPinsPerSide = 4;
constexpr int kMinSize = 16;

const QColor kPin(176, 184, 192);
const QColor kBodyTop(58, 72, 90);
const QColor kBodyBottom(30, 38, 48);
const QColor kArrow(53, 196, 106);
const QColor kMark(110, 124, 140);

void drawPins(QPainter& painter) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(kPin);
    for (int i = 0; i < kPinsPerSide; ++i) {
        // The pin centres fall at 27, 42.3, 57.6 and 72.9. Each pin runs from 6 to 20 (or 80 to
        // 94) across the edge, so the body, spanning 16 to 84, covers the inner 4 units.
        const qreal along = 27.0 + i * 15.3;
        painter.drawRoundedRect(QRectF(along - 3.5, 6, 7, 14), 1.5, 1.5);   // top
        painter.drawRoundedRect(QRectF(along - 3.5, 80, 7, 14), 1.5, 1.5);  // bottom
        painter.drawRoundedRect(QRectF(6, along - 3.5, 14, 7), 1.5, 1.5);   // left
        painter.drawRoundedRect(QRectF(80, along - 3.5, 14, 7), 1.5, 1.5);  // right
    }
}

void drawBody(QPainter& painter) {
    // The gradient runs vertically over exactly the body's top and bottom edges, y 16 to 84.
    QLinearGradient fill(0, 16, 0, 84);
    fill.setColorAt(0, kBodyTop);
    fill.setColorAt(1, kBodyBottom);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(16, 16, 68, 68), 7, 7);
    painter.setBrush(kMark);
    painter.drawEllipse(QPointF(26, 26), 3.2, 3.2);  // pin 1
}

void drawArrow(QPainter& painter) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(kArrow);
    // The arrow is symmetric about x = 50: a 14-wide shaft from y 26 to 50, then a head 38 wide
    // (31 to 69) with its tip at y 73.
    painter.drawPath(
        polygonPath({{43, 26}, {57, 26}, {57, 50}, {69, 50}, {50, 73}, {31, 50}, {43, 50}}));
}

}  // namespace

QImage drawAppIcon(int size) {
    return drawOnGrid(size, kMinSize, kGrid, [](QPainter& painter) {
        drawPins(painter);
        drawBody(painter);
        drawArrow(painter);
    });
}

QIcon appIcon() {
    return iconAtSizes(drawAppIcon, {16, 24, 32, 48, 64, 128, 256});
}

}  // namespace kzisp
