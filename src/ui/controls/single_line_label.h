// A single-line, vertically centred label with its own background and text colours,
// optionally transparent over the skin.
#pragma once

#include <QColor>
#include <QLabel>

namespace kzisp {

class SingleLineLabel : public QLabel {
    Q_OBJECT

  public:
    explicit SingleLineLabel(QWidget* parent = nullptr);

    void setTransparent(bool transparent);
    // Stores the text and redraws the parent, so a transparent label leaves no trace.
    void setLabelText(const QString& text);
    QString labelText() const { return labelText_; }
    void setTextColor(const QColor& color);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool transparent_ = false;
    QString labelText_;
    QColor background_;
    QColor textColor_;
};

}  // namespace kzisp
