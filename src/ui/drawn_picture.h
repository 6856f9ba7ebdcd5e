// Pictures drawn in code on a square grid and scaled to the size asked for: the program's
// icon and the icons of its buttons, so no image file has to travel with the program.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <functional>
#include <initializer_list>

namespace kzisp {

// A `size` × `size` picture (at least `minSize`) on a transparent background; `draw` paints
// on a `grid` × `grid` square with antialiasing on.
QImage drawOnGrid(int size, int minSize, qreal grid, const std::function<void(QPainter&)>& draw);

// The closed outline through `corners`.
QPainterPath polygonPath(std::initializer_list<QPointF> corners);

// An icon holding `draw`'s picture at each of `sizes`.
QIcon iconAtSizes(QImage (*draw)(int), std::initializer_list<int> sizes);

}  // namespace kzisp
