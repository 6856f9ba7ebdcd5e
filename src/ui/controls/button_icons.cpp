#include "ui/controls/button_icons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <functional>

namespace kzisp {

namespace {

// Both pictures are drawn on a 32 × 32 grid and scaled.
constexpr qreal kGrid = 32.0;
constexpr int kMinSize = 12;

const QColor kFolderBack(201, 143, 38);
const QColor kFolderFrontTop(250, 205, 92);
const QColor kFolderFrontBottom(232, 170, 50);
const QColor kPage(250, 250, 250);
const QColor kPageLines(120, 132, 150);
const QColor kCounterBody(58, 72, 90);
const QColor kDigits(240, 244, 248);
const QColor kArrow(53, 196, 106);

QImage drawOnGrid(int size, const std::function<void(QPainter&)>& draw) {
    const int extent = std::max(size, kMinSize);
    QImage image(extent, extent, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(extent / kGrid, extent / kGrid);
    draw(painter);
    painter.end();
    return image;
}

void drawFolder(QPainter& painter) {
    painter.setPen(Qt::NoPen);
    QPainterPath back;
    back.moveTo(2, 8);
    back.lineTo(11, 8);
    back.lineTo(14, 11);
    back.lineTo(29, 11);
    back.lineTo(29, 27);
    back.lineTo(2, 27);
    back.closeSubpath();
    painter.setBrush(kFolderBack);
    painter.drawPath(back);

    // The page standing in the folder, with lines of "code" on it.
    painter.setBrush(kPage);
    painter.drawRect(QRectF(8, 4, 17, 19));
    painter.setPen(QPen(kPageLines, 1.4));
    for (qreal y : {8.0, 11.5, 15.0}) painter.drawLine(QPointF(11, y), QPointF(22, y));
    painter.setPen(Qt::NoPen);

    QLinearGradient front(0, 15, 0, 29);
    front.setColorAt(0, kFolderFrontTop);
    front.setColorAt(1, kFolderFrontBottom);
    QPainterPath flap;
    flap.moveTo(1, 15);
    flap.lineTo(31, 15);
    flap.lineTo(28.5, 28);
    flap.lineTo(3.5, 28);
    flap.closeSubpath();
    painter.setBrush(front);
    painter.drawPath(flap);
}

void drawCounter(QPainter& painter) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(kCounterBody);
    painter.drawRoundedRect(QRectF(1, 9, 22, 14), 3, 3);
    // Three digit cells.
    painter.setBrush(kDigits);
    for (int i = 0; i < 3; ++i) painter.drawRoundedRect(QRectF(3.5 + i * 6.5, 12, 4.5, 8), 1, 1);

    // The turning arrow: three quarters of a circle and its head.
    painter.setPen(QPen(kArrow, 3, Qt::SolidLine, Qt::FlatCap));
    painter.setBrush(Qt::NoBrush);
    const QRectF ring(17, 3, 13, 13);
    painter.drawArc(ring, 90 * 16, -270 * 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kArrow);
    QPainterPath head;
    head.moveTo(23.5, -0.5);
    head.lineTo(23.5, 7.5);
    head.lineTo(18.5, 3.5);
    head.closeSubpath();
    painter.drawPath(head);
}

QIcon iconOf(QImage (*draw)(int)) {
    QIcon icon;
    for (int size : {16, 20, 24, 32, 48}) icon.addPixmap(QPixmap::fromImage(draw(size)));
    return icon;
}

}  // namespace

QImage drawLoadFileIcon(int size) {
    return drawOnGrid(size, drawFolder);
}

QImage drawRollingCodeIcon(int size) {
    return drawOnGrid(size, drawCounter);
}

QIcon loadFileIcon() {
    return iconOf(drawLoadFileIcon);
}

QIcon rollingCodeIcon() {
    return iconOf(drawRollingCodeIcon);
}

}  // namespace kzisp
