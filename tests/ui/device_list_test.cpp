#include <gtest/gtest.h>

#include <QPushButton>
#include <memory>
#include <string>
#include <vector>

#include "hid/hid_device_table.h"
#include "sim/sim_backend.h"
#include "support/scripted_hid_device.h"
#include "ui/dialogs/device_list_dialog.h"

namespace kzisp {
namespace {

bool allChecked(const DeviceListDialog& list, bool checked) {
    for (int row = 0; row < list.rowCount(); ++row)
        if (list.isRowChecked(row) != checked) return false;
    return true;
}

TEST(DeviceListDialog, RowsStartCheckedAndSelectAllToggles) {
    DeviceListDialog list;
    list.loadSerials({"6&1a2b&0&0000", "6&1a2b&0&0001", "7&99&0&0000"});
    ASSERT_EQ(list.rowCount(), 3);
    EXPECT_EQ(list.rowText(2), QStringLiteral("7&99&0&0000"));
    EXPECT_TRUE(allChecked(list, true));

    list.selectAllButton()->click();
    EXPECT_TRUE(allChecked(list, false));
    list.selectAllButton()->click();
    EXPECT_TRUE(allChecked(list, true));
}

TEST(DeviceListDialog, ReopeningRebuildsTheRowsAndTheToggle) {
    DeviceListDialog list;
    list.loadSerials({"a", "b"});
    list.selectAllButton()->click();  // leaves the toggle on "check all"
    list.loadSerials(std::vector<std::string>(10, "dev"));
    EXPECT_EQ(list.rowCount(), 10);  // the tenth interface gets a row too
    EXPECT_TRUE(allChecked(list, true));
    list.selectAllButton()->click();
    EXPECT_TRUE(allChecked(list, false));
}

TEST(DeviceListDialog, RowsAreTheSerialsOfTheTableInItsOrder) {
    SimHidBackend backend;
    for (const char* instance : {"7&aaaa&0&0000", "7&bbbb&0&0000", "8&cccc&0&0001"}) {
        backend.attach(std::string("\\\\?\\hid#vid_5e1b&pid_0001#") + instance +
                           "#{4d1e55b2-f16f-11cf-88cb-001111000030}",
                       std::make_shared<test::ScriptedHidDevice>(0x5E1B, 0x0001, 9));
    }
    HidDeviceTable table(&backend);
    ASSERT_EQ(table.findHid(0x5E1B, 0x0001), 0);

    DeviceListDialog list;
    list.load(table);
    ASSERT_EQ(list.rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(list.rowText(row).toStdString(),
                  std::string(table.entry(static_cast<std::size_t>(row)).serialText()));
    }
    EXPECT_EQ(list.rowText(2), QStringLiteral("8&cccc&0&0001"));
    EXPECT_TRUE(allChecked(list, true));
}

}  // namespace
}  // namespace kzisp
