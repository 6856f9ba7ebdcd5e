#include "ui/controls/hover_button.h"

#include <QStyle>

namespace kzisp {

namespace {

QImage iconFace(const QIcon& icon, int extent) {
    if (icon.isNull()) return {};
    const QList<QSize> sizes = icon.availableSizes();
    const QSize size = sizes.isEmpty() ? QSize(extent, extent) : sizes.first();
    return icon.pixmap(size).toImage();
}

}  // namespace

HoverButton::HoverButton(QWidget* parent) : SkinnedButton(parent) {
    setFlat(true);
}

void HoverButton::setIcons(const QIcon& hover, const QIcon& normal) {
    const int extent = style()->pixelMetric(QStyle::PM_LargeIconSize);
    // Icons carry their own alpha; a colour no icon uses stands in as the transparent one.
    const QRgb unused = qRgba(0, 0, 0, 0);
    setBitmaps(iconFace(hover, extent), unused, iconFace(normal, extent), unused);
}

void HoverButton::sizeToContent() {
    const QSize face = faceSize();
    if (face.isEmpty()) return;
    resize(face.width() + 4, face.height() + 4);
}

}  // namespace kzisp
