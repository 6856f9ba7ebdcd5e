/*
 * Limits a line edit to hexadecimal digits in two ways: keyPressEvent drops non-hex characters as
 * they are typed, and the validator rejects anything else that is pasted. With upper case on, each
 * edit is rewritten in capitals and the cursor keeps its place.
 */
#include "ui/controls/hex_edit.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>

namespace kzisp {

namespace {

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

}  // namespace

HexEdit::HexEdit(QWidget* parent) : QLineEdit(parent) {
    setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9A-Fa-f]*"), this));
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Only user edits arrive here, because setText does not emit textEdited, so this rewrite
        // cannot call itself again.
        if (!upper_ || text == text.toUpper()) return;
        const int cursor = cursorPosition();
        setText(text.toUpper());
        setCursorPosition(cursor);
    });
}

void HexEdit::setUpperCase(bool upper) {
    upper_ = upper;
    if (upper_) setText(text().toUpper());
}

void HexEdit::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    // Keys without a character (arrows, Delete, Home) and shortcuts keep working; the
    // validator still guards what a paste brings.
    const bool character = !typed.isEmpty() && !event->modifiers().testFlag(Qt::ControlModifier);
    if (character && event->key() != Qt::Key_Backspace &&
        !(typed.size() == 1 && isHexDigit(typed.front()))) {
        event->ignore();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace kzisp
