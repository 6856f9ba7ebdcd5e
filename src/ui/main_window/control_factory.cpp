/*
 * Turns one control-table entry into a Qt widget parented to the given window. The entry's kind
 * chooses the widget class, and its text, maximum length, echo mode or read-only state are
 * applied. Labels, buttons, edits and the progress bar each have a builder; radios, check boxes,
 * group boxes and lists are created directly. Text passes between the table and Qt as UTF-8
 * through toQString and fromQString.
 */
#include "ui/main_window/control_factory.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "ui/controls/color_label.h"
#include "ui/controls/hover_button.h"
#include "ui/controls/press_action_button.h"
#include "ui/controls/single_line_label.h"
#include "ui/controls/transparent_label.h"

namespace kzisp {

namespace {

// Both transparent kinds wrap words; they differ only in alignment, left or centred, and both are
// top-aligned.
QLabel* makeTransparent(const ControlSpec& spec, QWidget* parent, Qt::Alignment align) {
    auto* label = new TransparentLabel(parent);
    label->setText(toQString(spec.text));
    label->setAlignment(align);
    label->setWordWrap(true);
    return label;
}

QLabel* makeLabel(const ControlSpec& spec, QWidget* parent) {
    if (spec.kind == ControlKind::ColorLabel) {
        auto* label = new ColorLabel(parent);
        label->setText(toQString(spec.text));
        return label;
    }
    if (spec.kind == ControlKind::SingleLineLabel) {
        auto* label = new SingleLineLabel(parent);
        label->setTransparent(true);
        label->setLabelText(toQString(spec.text));
        return label;
    }
    // The plain Label kind gets a standard QLabel.
    return new QLabel(toQString(spec.text), parent);
}

QLineEdit* makeEdit(const ControlSpec& spec, QWidget* parent) {
    auto* edit = new QLineEdit(toQString(spec.text), parent);
    // A maxLength of 0 leaves Qt's default limit; the table gives 8 for the password and 4 each
    // for VID and PID.
    if (spec.maxLength > 0) edit->setMaxLength(spec.maxLength);
    if (spec.kind == ControlKind::PasswordEdit) edit->setEchoMode(QLineEdit::Password);
    if (spec.kind == ControlKind::ReadOnlyEdit) edit->setReadOnly(true);
    return edit;
}

QPushButton* makeButton(const ControlSpec& spec, QWidget* parent) {
    QPushButton* button = nullptr;
    if (spec.kind == ControlKind::PressActionButton) {
        auto* skinned = new PressActionButton(parent);
        // The text, if any, goes over the face.
        skinned->setAlign(kAlignOverlap);
        button = skinned;
    } else if (spec.kind == ControlKind::HoverButton) {
        button = new HoverButton(parent);
    } else {
        button = new QPushButton(parent);
    }
    button->setText(toQString(spec.text));
    // Push buttons in a QDialog are auto-default by default, which lets Enter press the focused
    // button. Both flags are cleared so that key handling stays with the window.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QProgressBar* makeProgress(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    // The range is 0 to 100 percent, and the text is hidden so that only the bar shows progress.
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

}  // namespace

QWidget* createControl(const ControlSpec& spec, QWidget* parent) {
    switch (spec.kind) {
        case ControlKind::TransparentLabel:
            return makeTransparent(spec, parent, Qt::AlignLeft | Qt::AlignTop);
        case ControlKind::CentredLabel:
            return makeTransparent(spec, parent, Qt::AlignHCenter | Qt::AlignTop);
        case ControlKind::Label:
        case ControlKind::ColorLabel:
        case ControlKind::SingleLineLabel:
            return makeLabel(spec, parent);
        case ControlKind::ProgressBar:
            return makeProgress(parent);
        case ControlKind::PressActionButton:
        case ControlKind::HoverButton:
        case ControlKind::PushButton:
            return makeButton(spec, parent);
        case ControlKind::Edit:
        case ControlKind::PasswordEdit:
        case ControlKind::ReadOnlyEdit:
            return makeEdit(spec, parent);
        case ControlKind::Radio:
            return new QRadioButton(toQString(spec.text), parent);
        case ControlKind::CheckBox:
            return new QCheckBox(toQString(spec.text), parent);
        case ControlKind::GroupBox:
            return new QGroupBox(toQString(spec.text), parent);
        case ControlKind::ListBox:
            return new QListWidget(parent);
    }
    // This is reached only for a kind value outside the listed enumerators; a bare label means the
    // caller never gets null.
    return new QLabel(parent);
}

QString toQString(std::string_view text) {
    // The view's data and size are passed, so the text need not end in a NUL and any embedded NULs
    // are kept.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string fromQString(const QString& text) {
    return text.toUtf8().toStdString();
}

}  // namespace kzisp
