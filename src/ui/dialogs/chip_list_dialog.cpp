#include "ui/dialogs/chip_list_dialog.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>

#include "catalogue/chip_catalogue.h"
#include "ui/dialogs/dialog_units.h"

namespace kzisp {

namespace {

constexpr int kNameMargin = 12;
constexpr int kRowMargin = 4;

}  // namespace

ChipListDialog::ChipListDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("CHIP LIST"));
    setFont(dialogFont(font()));
    setFixedSize(dialogX(206, kDialogFont10), dialogY(113, kDialogFont10));
    list_ = new QListWidget(this);
    list_->setGeometry(dialogRect(7, 7, 192, 79, kDialogFont10));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows of equal columns as wide as the longest name, read across: every name shows whole
    // and the list only ever scrolls down.
    list_->setViewMode(QListView::ListMode);
    list_->setFlow(QListView::LeftToRight);
    list_->setWrapping(true);
    list_->setResizeMode(QListView::Adjust);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setGeometry(dialogRect(19, 91, 50, 14, kDialogFont10));
    ok_->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setGeometry(dialogRect(115, 91, 50, 14, kDialogFont10));
    cancel->setAutoDefault(false);

    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &QListWidget::itemClicked, this, [this] { takeSelection(); });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] {
        if (takeSelection()) accept();
    });
}

void ChipListDialog::prepare() {
    list_->clear();
    for (const ChipNameEntry& entry : kChipNames) list_->addItem(QString::fromLatin1(entry.name));
    fitColumnsToNames();
    ok_->setEnabled(false);
}

std::optional<std::string> ChipListDialog::run() {
    prepare();
    if (exec() != QDialog::Accepted) return std::nullopt;
    return chosen_;
}

// One column width for all: the widest name, its margins, and an even share of what is left
// of the row, so the columns fill the list without a cut-off last one.
void ChipListDialog::fitColumnsToNames() {
    const QFontMetrics metrics(list_->font());
    int widest = 0;
    for (int i = 0; i < list_->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(list_->item(i)->text()));
    // The scroll bar's room is kept whether it shows or not.
    const int available =
        list_->width() - 2 * list_->frameWidth() - list_->verticalScrollBar()->sizeHint().width();
    const int minimum = widest + kNameMargin;
    const int columns = std::max(1, available / minimum);
    list_->setGridSize(QSize(available / columns, metrics.height() + kRowMargin));
}

bool ChipListDialog::takeSelection() {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) return false;
    chosen_ = selected.front()->text().toStdString();
    ok_->setEnabled(true);
    return true;
}

}  // namespace kzisp
