/*
 * Draws the built-in look into pixmaps: a gradient background with a dark title band and an accent
 * line, rounded Start and Exit faces carrying a play or cross symbol, and round close faces.
 * drawBuiltInSkin paints each face once and returns them together. The disabled Start face shares
 * the Start size and symbol but is grey. The hover close face uses the lighter red.
 */
#include "ui/main_window/built_in_skin.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace kzisp {

namespace {

const QColor kBackTop(46, 64, 84);
const QColor kBackBottom(22, 30, 42);
const QColor kTitleBand(18, 24, 34);
const QColor kAccent(53, 196, 106);
const QColor kSymbol(255, 255, 255);

struct FaceColors {
    QColor top;
    QColor bottom;
    QColor border;
};
const FaceColors kStartColors{{72, 196, 118}, {34, 140, 76}, {20, 90, 50}};
const FaceColors kDisabledColors{{120, 128, 138}, {84, 90, 98}, {60, 64, 70}};
const FaceColors kExitColors{{206, 84, 84}, {150, 42, 42}, {96, 26, 26}};

// Faces start transparent, so the areas outside the rounded or round shape show what lies beneath
// them.
QPixmap blank(QSize size) {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPixmap background(QSize size) {
    QPixmap pixmap(size);
    QPainter painter(&pixmap);
    QLinearGradient fill(0, 0, 0, size.height());
    fill.setColorAt(0, kBackTop);
    fill.setColorAt(1, kBackBottom);
    painter.fillRect(QRect(QPoint(), size), fill);
    // The dark band covers the top 26 rows and the 2-row accent line covers rows 26 and 27, so
    // together they fill kBuiltInTitleBand.
    painter.fillRect(QRect(0, 0, size.width(), kBuiltInTitleBand - 2), kTitleBand);
    painter.fillRect(QRect(0, kBuiltInTitleBand - 2, size.width(), 2), kAccent);
    return pixmap;
}

// A rounded face; the symbol sits in its left part so the button's text can take the
// middle.
QPixmap face(QSize size, const FaceColors& colors, bool play) {
    QPixmap pixmap = blank(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The box is inset by half a pixel so the 1-pixel border falls on whole pixels instead of
    // being clipped at the edges.
    const QRectF box = QRectF(QPointF(), size).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient fill(0, 0, 0, size.height());
    fill.setColorAt(0, colors.top);
    fill.setColorAt(1, colors.bottom);
    painter.setPen(QPen(colors.border, 1));
    painter.setBrush(fill);
    // The corner radius is a quarter of the height.
    painter.drawRoundedRect(box, size.height() / 4.0, size.height() / 4.0);

    const qreal h = size.height();
    // The symbol is centred 0.75 heights from the left edge; for a 33-pixel face that is (24.75,
    // 16.5), with r about 7.3.
    const QPointF centre(h * 0.75, h / 2);
    const qreal r = h * 0.22;
    if (play) {
        QPainterPath triangle;
        // The triangle points right, and its flat side lies 0.7·r left of the centre.
        triangle.moveTo(centre + QPointF(-r * 0.7, -r));
        triangle.lineTo(centre + QPointF(r, 0));
        triangle.lineTo(centre + QPointF(-r * 0.7, r));
        triangle.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(kSymbol);
        painter.drawPath(triangle);
    } else {
        painter.setPen(QPen(kSymbol, h * 0.09, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(centre + QPointF(-r, -r), centre + QPointF(r, r));
        painter.drawLine(centre + QPointF(-r, r), centre + QPointF(r, -r));
    }
    return pixmap;
}

QPixmap closeFace(QSize size, const QColor& fill) {
    QPixmap pixmap = blank(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(QPointF(), size).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(box);
    // The radius and the stroke scale with the width, so the cross stays in proportion at any
    // close-button size.
    const qreal r = size.width() * 0.22;
    const QPointF centre = box.center();
    painter.setPen(QPen(kSymbol, size.width() * 0.12, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre + QPointF(-r, -r), centre + QPointF(r, r));
    painter.drawLine(centre + QPointF(-r, r), centre + QPointF(r, -r));
    return pixmap;
}

}  // namespace

BuiltInSkin drawBuiltInSkin(QSize window, QSize start, QSize exit, QSize close) {
    return {background(window),
            face(start, kStartColors, true),
            face(start, kDisabledColors, true),
            face(exit, kExitColors, false),
            closeFace(close, kExitColors.bottom),
            closeFace(close, kExitColors.top)};
}

}  // namespace kzisp
