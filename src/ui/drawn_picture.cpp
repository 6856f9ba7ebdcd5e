/*
 * Helpers that draw the program's pictures in code: a square antialiased image scaled from a fixed
 * grid, a closed polygon outline, and an icon that holds one picture per requested size.
 */
#include "ui/drawn_picture.h"

#include <QPixmap>
#include <algorithm>

namespace kzisp {

QImage drawOnGrid(int size, int minSize, qreal grid, const std::function<void(QPainter&)>& draw) {
    const int extent = std::max(size, minSize);
    QImage image(extent, extent, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Grid units map to pixels by extent/grid; for example, a 16-pixel picture on a 32 grid draws
    // at half scale.
    painter.scale(extent / grid, extent / grid);
    draw(painter);
    painter.end();
    return image;
}

QPainterPath polygonPath(std::initializer_list<QPointF> corners) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& corner : corners) {
        if (first)
            path.moveTo(corner);
        else
            path.lineTo(corner);
        first = false;
    }
    path.closeSubpath();
    return path;
}

QIcon iconAtSizes(QImage (*draw)(int), std::initializer_list<int> sizes) {
    QIcon icon;
    for (int size : sizes) icon.addPixmap(QPixmap::fromImage(draw(size)));
    return icon;
}

}  // namespace kzisp
