#include <gtest/gtest.h>

#include <QPushButton>
#include <string>
#include <vector>

#include "ui/dialogs/c_device_list.h"

namespace kzisp {
namespace {

bool allChecked(const CDevice_List& list, bool checked) {
    for (int row = 0; row < list.rowCount(); ++row)
        if (list.isRowChecked(row) != checked) return false;
    return true;
}

TEST(CDevice_List, RowsStartCheckedAndSelectAllToggles) {
    CDevice_List list;
    list.loadSerials({"6&1a2b&0&0000", "6&1a2b&0&0001", "7&99&0&0000"});
    ASSERT_EQ(list.rowCount(), 3);
    EXPECT_EQ(list.rowText(2), QStringLiteral("7&99&0&0000"));
    EXPECT_TRUE(allChecked(list, true));

    list.selectAllButton()->click();
    EXPECT_TRUE(allChecked(list, false));
    list.selectAllButton()->click();
    EXPECT_TRUE(allChecked(list, true));
}

TEST(CDevice_List, ReopeningRebuildsTheRowsAndTheToggle) {
    CDevice_List list;
    list.loadSerials({"a", "b"});
    list.selectAllButton()->click();  // leaves the toggle on "check all"
    list.loadSerials(std::vector<std::string>(10, "dev"));
    EXPECT_EQ(list.rowCount(), 10);  // the tenth interface gets a row too
    EXPECT_TRUE(allChecked(list, true));
    list.selectAllButton()->click();
    EXPECT_TRUE(allChecked(list, false));
}

}  // namespace
}  // namespace kzisp
