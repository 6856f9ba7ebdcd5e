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
#include <cstddef>

namespace kzisp {

// The states a skinned button colours on its own: the mouse over it or pressed, neither,
// and the keyboard focus.
enum class ButtonState { Hover, Normal, Focus };
inline constexpr std::size_t kButtonStateCount = 3;

// A background and a text colour for each state.
struct ButtonColors {
    QColor background;
    QColor text;
};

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
    void setColors(ButtonState state, ButtonColors colors);
    // The text, or the background, of every state.
    void setTextColor(const QColor& color);
    void setBackgroundColor(const QColor& color);

    int align() const { return alignment_; }
    ButtonColors colors(ButtonState state) const;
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
    std::array<ButtonColors, kButtonStateCount> colors_;
    bool hover_ = false;
};

}  // namespace kzisp
