// A label painted in its own background and text colours (the stage label).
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
};

}  // namespace kzisp
