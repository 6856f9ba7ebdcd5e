#include "app/app_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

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
        const qreal along = 27.0 + i * 15.3;
        painter.drawRoundedRect(QRectF(along - 3.5, 6, 7, 14), 1.5, 1.5);   // top
        painter.drawRoundedRect(QRectF(along - 3.5, 80, 7, 14), 1.5, 1.5);  // bottom
        painter.drawRoundedRect(QRectF(6, along - 3.5, 14, 7), 1.5, 1.5);   // left
        painter.drawRoundedRect(QRectF(80, along - 3.5, 14, 7), 1.5, 1.5);  // right
    }
}

void drawBody(QPainter& painter) {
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
    QPainterPath arrow;
    arrow.moveTo(43, 26);
    arrow.lineTo(57, 26);
    arrow.lineTo(57, 50);
    arrow.lineTo(69, 50);
    arrow.lineTo(50, 73);
    arrow.lineTo(31, 50);
    arrow.lineTo(43, 50);
    arrow.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(kArrow);
    painter.drawPath(arrow);
}

}  // namespace

QImage drawAppIcon(int size) {
    const int extent = std::max(size, kMinSize);
    QImage image(extent, extent, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(extent / kGrid, extent / kGrid);
    drawPins(painter);
    drawBody(painter);
    drawArrow(painter);
    painter.end();
    return image;
}

QIcon appIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(drawAppIcon(size)));
    return icon;
}

}  // namespace kzisp
