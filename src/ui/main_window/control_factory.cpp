#include "ui/main_window/control_factory.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

namespace kzisp {

namespace {

QLabel* makeLabel(const ControlSpec& spec, QWidget* parent, Qt::Alignment align) {
    auto* label = new QLabel(ToQString(spec.text), parent);
    label->setAlignment(align);
    label->setWordWrap(true);
    // Transparent: the window's background shows through around the text.
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

QLineEdit* makeEdit(const ControlSpec& spec, QWidget* parent) {
    auto* edit = new QLineEdit(ToQString(spec.text), parent);
    if (spec.maxLength > 0) edit->setMaxLength(spec.maxLength);
    if (spec.kind == ControlKind::PasswordEdit) edit->setEchoMode(QLineEdit::Password);
    if (spec.kind == ControlKind::ReadOnlyEdit) edit->setReadOnly(true);
    return edit;
}

QPushButton* makeButton(const ControlSpec& spec, QWidget* parent) {
    auto* button = new QPushButton(ToQString(spec.text), parent);
    button->setAutoDefault(false);
    button->setDefault(false);
    if (spec.kind == ControlKind::BitmapButton) {
        // The face bitmap is the whole button.
        button->setFlat(true);
        button->setStyleSheet("QPushButton { border: none; background: transparent; }");
    }
    return button;
}

QProgressBar* makeProgress(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

}  // namespace

QWidget* CreateControl(const ControlSpec& spec, QWidget* parent) {
    switch (spec.kind) {
        case ControlKind::TransparentLabel:
        case ControlKind::Label:
        case ControlKind::ColorLabel:
            return makeLabel(spec, parent, Qt::AlignLeft | Qt::AlignTop);
        case ControlKind::CentredLabel:
            return makeLabel(spec, parent, Qt::AlignHCenter | Qt::AlignTop);
        case ControlKind::ProgressBar:
            return makeProgress(parent);
        case ControlKind::BitmapButton:
        case ControlKind::IconButton:
        case ControlKind::PushButton:
            return makeButton(spec, parent);
        case ControlKind::Edit:
        case ControlKind::PasswordEdit:
        case ControlKind::ReadOnlyEdit:
            return makeEdit(spec, parent);
        case ControlKind::Radio:
            return new QRadioButton(ToQString(spec.text), parent);
        case ControlKind::CheckBox:
            return new QCheckBox(ToQString(spec.text), parent);
        case ControlKind::GroupBox:
            return new QGroupBox(ToQString(spec.text), parent);
        case ControlKind::ListBox:
            return new QListWidget(parent);
    }
    return new QLabel(parent);
}

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQString(const QString& text) {
    return text.toUtf8().toStdString();
}

}  // namespace kzisp
