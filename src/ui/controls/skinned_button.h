// What PressActionButton and HoverButton share: bitmap faces shown through a transparent colour,
// six state colours, an alignment of face and text, and the hover flag that picks the
// face. Both buttons paint themselves entirely; the skin decides their look.
#pragma once

#include <QBitmap>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <array>

namespace kzisp {

// The six colour slots a skinned button keeps.
enum ButtonColor : int {
    kColorBkIn = 0,     // background while the mouse is over it or it is pressed
    kColorFgIn = 1,     // text while the mouse is over it or it is pressed
    kColorBkOut = 2,    // background, normal
    kColorFgOut = 3,    // text, normal
    kColorBkFocus = 4,  // background while it has the focus
    kColorFgFocus = 5,  // text while it has the focus
};
inline constexpr int kButtonColorCount = 6;

// How face and text share the button.
enum ButtonAlign : int {
    kAlignHoriz = 0,       // face left, text right
    kAlignVert = 1,        // face above, text below
    kAlignHorizRight = 2,  // text left, face right
    kAlignOverlap = 3,     // text drawn over the face
};

// The face with every pixel of the transparent colour cut out.
QPixmap maskedFace(const QImage& image, QRgb transparent);

class SkinnedButton : public QPushButton {
    Q_OBJECT

  public:
    explicit SkinnedButton(QWidget* parent = nullptr);

    // The mouse-over face and an optional normal face, each with its transparent colour.
    void setBitmaps(const QImage& hoverFace, QRgb hoverTransparent,
                    const QImage& normalFace = QImage(), QRgb normalTransparent = 0);
    // Faces drawn with their own transparency (the built-in skin).
    void setFaces(const QPixmap& hoverFace, const QPixmap& normalFace = QPixmap());
    // False, nothing changed, above 3.
    bool setAlign(int alignment);
    // False, nothing changed, for an index above 5.
    bool setColor(int index, const QColor& color, bool repaint = true);

    int align() const { return alignment_; }
    QColor color(int index) const;
    bool isHovering() const { return hover_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

    // The face for the current state; null when the button has none.
    virtual QPixmap currentFace() const;
    bool hasFace() const { return !hoverFace_.isNull() || !normalFace_.isNull(); }

  private:
    void paintFaceAndText(QPainter& painter, const QPixmap& face, const QColor& text);

    QPixmap hoverFace_;
    QPixmap normalFace_;
    int alignment_ = kAlignHoriz;
    std::array<QColor, kButtonColorCount> colors_;
    bool hover_ = false;
};

}  // namespace kzisp
