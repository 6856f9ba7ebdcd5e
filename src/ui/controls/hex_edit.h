// An edit box that takes hexadecimal digits only. Typed characters are filtered as they
// arrive; a validator also keeps pasted text to hexadecimal digits.
#pragma once

#include <QLineEdit>

namespace kzisp {

class HexEdit : public QLineEdit {
    Q_OBJECT

  public:
    explicit HexEdit(QWidget* parent = nullptr);

    // Letters typed or pasted are shown in upper case.
    void setUpperCase(bool upper);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    bool upper_ = false;
};

}  // namespace kzisp
