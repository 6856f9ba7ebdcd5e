// A label that draws only its text, so the skin behind it shows through.
#pragma once

#include <QColor>
#include <QLabel>

namespace kzisp {

class TransparentLabel : public QLabel {
    Q_OBJECT

  public:
    explicit TransparentLabel(QWidget* parent = nullptr);

    // Used at the next paint.
    void setTextColor(const QColor& color);
    QColor textColor() const { return textColor_; }

  public slots:
    // Hides QLabel::setText: after the change the parent's area under the label is
    // repainted at once, so a shorter text leaves nothing of the longer one behind.
    void setText(const QString& text);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor textColor_{0, 0, 0};
};

}  // namespace kzisp
