#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "catalogue/chip_catalogue.h"
#include "ui/dialogs/chip_list_dialog.h"

namespace kzisp {
namespace {

class ChipListDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dialog.prepare();
        dialog.show();
    }

    // Clicks the item at `row` the way a mouse does.
    void click(int row, bool twice = false) {
        QListWidget* list = dialog.list();
        const QRect rect = list->visualItemRect(list->item(row));
        list->scrollToItem(list->item(row));
        const QPoint at = list->visualItemRect(list->item(row)).center();
        ASSERT_FALSE(rect.isEmpty());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        if (twice) QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }

    ChipListDialog dialog;
};

TEST_F(ChipListDialogTest, ListsTheCatalogueNamesInOrder) {
    ASSERT_EQ(dialog.list()->count(), static_cast<int>(kChipNameCount));
    EXPECT_EQ(dialog.list()->item(0)->text().toStdString(), kChipNames[0].name);
    EXPECT_EQ(dialog.list()->item(38)->text().toStdString(), kChipNames[38].name);
}

TEST_F(ChipListDialogTest, OkWaitsForAClickInThisRun) {
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    click(2);
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    EXPECT_EQ(dialog.chosenName(), kChipNames[2].name);

    dialog.hide();
    dialog.prepare();  // the next run: the earlier choice does not enable OK
    dialog.show();
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    EXPECT_EQ(dialog.chosenName(), kChipNames[2].name);
    click(5);
    EXPECT_EQ(dialog.chosenName(), kChipNames[5].name);
}

TEST_F(ChipListDialogTest, DoubleClickAccepts) {
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    click(4, true);
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.chosenName(), kChipNames[4].name);
}

}  // namespace
}  // namespace kzisp
