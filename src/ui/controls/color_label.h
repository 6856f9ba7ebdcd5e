// A label painted in its own background and text colours.
#pragma once

#include <QColor>
#include <QLabel>

namespace kzisp {

class ColorLabel : public QLabel {
    Q_OBJECT

  public:
    explicit ColorLabel(QWidget* parent = nullptr);

    // Stores the colour and redraws the label at once.
    void setTextColor(const QColor& color);
    void setBackgroundColor(const QColor& color);
    QColor textColor() const { return palette().color(QPalette::WindowText); }
};

}  // namespace kzisp
