#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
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

TEST_F(ChipListDialogTest, LaidOutInTheTenPointDialogFont) {
    EXPECT_EQ(dialog.size(), QSize(361, 226));  // 206 × 113 units
    EXPECT_EQ(dialog.font().pointSize(), 10);
    EXPECT_EQ(dialog.list()->geometry(), QRect(12, 14, 336, 158));
    EXPECT_EQ(dialog.okButton()->geometry(), QRect(33, 182, 88, 28));
}

// Every name shows whole, in catalogue order read across the rows, and nothing is left to
// scroll to sideways.
TEST_F(ChipListDialogTest, EveryNameShowsWholeWithoutScrollingSideways) {
    QListWidget* list = dialog.list();
    // Lay the list out now, without painting: a paint of a dialog this size converts its
    // backing store on Qt's own thread pool, which ThreadSanitizer cannot follow.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    list->doItemsLayout();
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    const QFontMetrics metrics(list->font());
    const int width = list->viewport()->width();
    QRect previous;
    for (int row = 0; row < list->count(); ++row) {
        SCOPED_TRACE(kChipNames[static_cast<std::size_t>(row)].name);
        const QRect rect = list->visualItemRect(list->item(row));
        EXPECT_GE(rect.left(), 0);
        EXPECT_LE(rect.right(), width - 1);
        EXPECT_GE(rect.width(), metrics.horizontalAdvance(list->item(row)->text()));
        if (row > 0) {
            const bool sameRow = rect.top() == previous.top() && rect.left() > previous.left();
            EXPECT_TRUE(sameRow || rect.top() > previous.top());
        }
        previous = rect;
    }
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
