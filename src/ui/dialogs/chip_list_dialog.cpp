#include "ui/dialogs/chip_list_dialog.h"

#include <QListWidget>
#include <QPushButton>

#include "catalogue/chip_catalogue.h"
#include "ui/dialogs/dialog_units.h"

namespace kzisp {

ChipListDialog::ChipListDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("CHIP LIST"));
    setFixedSize(dialogX(206), dialogY(113));
    list_ = new QListWidget(this);
    list_->setGeometry(dialogRect(7, 7, 192, 79));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFlow(QListView::TopToBottom);
    list_->setWrapping(true);
    list_->setResizeMode(QListView::Adjust);

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setGeometry(dialogRect(19, 91, 50, 14));
    ok_->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setGeometry(dialogRect(115, 91, 50, 14));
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
    ok_->setEnabled(false);
}

std::optional<std::string> ChipListDialog::run() {
    prepare();
    if (exec() != QDialog::Accepted) return std::nullopt;
    return chosen_;
}

bool ChipListDialog::takeSelection() {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) return false;
    chosen_ = selected.front()->text().toStdString();
    ok_->setEnabled(true);
    return true;
}

}  // namespace kzisp
