// The flat skinned button: the mouse-over face while the mouse is over it, the normal
// face otherwise, and the ordinary click on release. Its faces are bitmaps of the skin or
// icons; an icon face is drawn greyed while the button is disabled.
#pragma once

#include <QIcon>

#include "ui/controls/skinned_button.h"

namespace kzisp {

class HoverButton : public SkinnedButton {
    Q_OBJECT

  public:
    explicit HoverButton(QWidget* parent = nullptr);

    // Icon faces: `hover` while the mouse is over the button, `normal` (when given)
    // otherwise, drawn `extent` pixels square.
    void setIcons(const QIcon& hover, const QIcon& normal = QIcon(), int extent = kIconExtent);
    bool hasIcon() const { return !hoverIcon_.isNull(); }

    static constexpr int kIconExtent = 20;

  protected:
    QPixmap currentFace() const override;

  private:
    QIcon hoverIcon_;
    QIcon normalIcon_;
    int iconExtent_ = kIconExtent;
};

}  // namespace kzisp
