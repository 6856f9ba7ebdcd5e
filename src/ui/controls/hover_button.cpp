/*
 * A flat skinned button that takes its face from its icons, at the stored square size, once icons
 * are set.
 */
#include "ui/controls/hover_button.h"

namespace kzisp {

HoverButton::HoverButton(QWidget* parent) : SkinnedButton(parent) {
    setFlat(true);
}

void HoverButton::setIcons(const QIcon& hover, const QIcon& normal, int extent) {
    hoverIcon_ = hover;
    normalIcon_ = normal;
    iconExtent_ = extent;
    update();
}

QPixmap HoverButton::currentFace() const {
    if (hoverIcon_.isNull()) return SkinnedButton::currentFace();
    const bool over = isHovering() || isDown();
    // With no normal icon the hover icon serves both states; a disabled button gets the icon's
    // disabled mode.
    const QIcon& icon = over || normalIcon_.isNull() ? hoverIcon_ : normalIcon_;
    return icon.pixmap(QSize(iconExtent_, iconExtent_), devicePixelRatioF(),
                       isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

}  // namespace kzisp
