/*
 * Draws two icons on a 32-unit grid: a folder holding a page, and a counter with a turning arrow.
 * Each picture function is handed to drawOnGrid with kGrid and kMinSize, and iconAtSizes collects
 * the kIconSizes renderings into one QIcon. Within each picture, later shapes cover earlier ones.
 */
#include "ui/controls/button_icons.h"

#include <QLinearGradient>
#include <initializer_list>

#include "ui/drawn_picture.h"

namespace kzisp {

namespace {

// Both pictures are drawn on a 32 × 32 grid and scaled.
constexpr qreal kGrid = 32.0;
constexpr int kMinSize = 12;
constexpr std::initializer_list<int> kIconSizes{16, 20, 24, 32, 48};

const QColor kFolderBack(201, 143, 38);
const QColor kFolderFrontTop(250, 205, 92);
const QColor kFolderFrontBottom(232, 170, 50);
const QColor kPage(250, 250, 250);
const QColor kPageLines(120, 132, 150);
const QColor kCounterBody(58, 72, 90);
const QColor kDigits(240, 244, 248);
const QColor kArrow(53, 196, 106);

void drawFolder(QPainter& painter) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(kFolderBack);
    // The folder back: its top edge steps from y 8 down to 11 between x 11 and 14, forming the
    // tab.
    painter.drawPath(polygonPath({{2, 8}, {11, 8}, {14, 11}, {29, 11}, {29, 27}, {2, 27}}));

    // The page standing in the folder, with lines of "code" on it.
    painter.setBrush(kPage);
    painter.drawRect(QRectF(8, 4, 17, 19));
    painter.setPen(QPen(kPageLines, 1.4));
    for (qreal y : {8.0, 11.5, 15.0}) painter.drawLine(QPointF(11, y), QPointF(22, y));
    // No pen, so the front fills without an outline.
    painter.setPen(Qt::NoPen);

    QLinearGradient front(0, 15, 0, 29);
    front.setColorAt(0, kFolderFrontTop);
    front.setColorAt(1, kFolderFrontBottom);
    painter.setBrush(front);
    // A trapezoid wider at its top than at its bottom that covers the lower page, so the page
    // appears to stand inside.
    painter.drawPath(polygonPath({{1, 15}, {31, 15}, {28.5, 28}, {3.5, 28}}));
}

void drawCounter(QPainter& painter) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(kCounterBody);
    painter.drawRoundedRect(QRectF(1, 9, 22, 14), 3, 3);
    // Three digit cells.
    painter.setBrush(kDigits);
    // Cells at x 3.5, 10 and 16.5, each 4.5 wide, inside the body spanning x 1 to 23.
    for (int i = 0; i < 3; ++i) painter.drawRoundedRect(QRectF(3.5 + i * 6.5, 12, 4.5, 8), 1, 1);

    // The turning arrow: three quarters of a circle and its head.
    painter.setPen(QPen(kArrow, 3, Qt::SolidLine, Qt::FlatCap));
    painter.setBrush(Qt::NoBrush);
    const QRectF ring(17, 3, 13, 13);
    // Angles are in sixteenths of a degree: the arc starts at the top of the ring and sweeps 270
    // degrees clockwise, ending at its left.
    painter.drawArc(ring, 90 * 16, -270 * 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kArrow);
    // The head sits at the arc's start, the ring's top point (23.5, 3), with its tip pointing left
    // into the open quarter.
    painter.drawPath(polygonPath({{23.5, -0.5}, {23.5, 7.5}, {18.5, 3.5}}));
}

}  // namespace

QImage drawLoadFileIcon(int size) {
    return drawOnGrid(size, kMinSize, kGrid, drawFolder);
}

QImage drawRollingCodeIcon(int size) {
    return drawOnGrid(size, kMinSize, kGrid, drawCounter);
}

QIcon loadFileIcon() {
    return iconAtSizes(drawLoadFileIcon, kIconSizes);
}

QIcon rollingCodeIcon() {
    return iconAtSizes(drawRollingCodeIcon, kIconSizes);
}

}  // namespace kzisp
