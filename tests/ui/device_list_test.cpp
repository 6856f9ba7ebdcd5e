/*
 * Checks the device list dialog and the dialog-unit arithmetic it is laid out with. Rows come
 * either from plain serial strings or from a HID device table searched on a simulated backend.
 * Every load rebuilds the rows checked and resets the select-all toggle.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTreeWidget>
#include <memory>
#include <string>
#include <vector>

#include "hid/hid_device_table.h"
#include "sim/sim_backend.h"
#include "support/scripted_hid_device.h"
#include "ui/dialogs/device_list_dialog.h"
#include "ui/dialogs/dialog_units.h"

namespace kzisp {
namespace {

// Returns true when every row's check state matches `checked`, and also when there are no rows at
// all.
bool allChecked(const DeviceListDialog& list, bool checked) {
    for (int row = 0; row < list.rowCount(); ++row)
        if (list.isRowChecked(row) != checked) return false;
    return true;
}

// Dialog units of the 10-point dialog font: 7 × 16 pixels per 4 × 8 units, against 6 × 13 for
// the 8-point font of the other dialogs.
TEST(DialogUnits, FollowTheDialogFont) {
    // In the 8-point font, 4 units across give 4 × 6 / 4 = 6 pixels and 8 units down give 8 × 13 /
    // 8 = 13; likewise 40 and 16 become 60 and 26.
    EXPECT_EQ(dialogRect(4, 8, 40, 16), QRect(6, 13, 60, 26));
    // In the 10-point font: 4 × 7 / 4 = 7, 8 × 16 / 8 = 16, 40 × 7 / 4 = 70 and 16 × 16 / 8 = 32.
    EXPECT_EQ(dialogRect(4, 8, 40, 16, kDialogFont10), QRect(7, 16, 70, 32));
    EXPECT_EQ(dialogX(1, kDialogFont10), 2);  // 1.75 rounds up
    EXPECT_EQ(dialogY(3), 5);                 // 4.875
}

TEST(DeviceListDialog, LaidOutInTheTenPointDialogFont) {
    DeviceListDialog list;
    EXPECT_EQ(list.size(), QSize(371, 308));  // 212 × 154 units
    EXPECT_EQ(list.font().pointSize(), 10);
    EXPECT_EQ(list.findChild<QTreeWidget*>()->geometry(), QRect(14, 16, 345, 238));
    EXPECT_EQ(list.selectAllButton()->geometry(), QRect(144, 266, 88, 28));  // (82,133) 50 × 14
}

TEST(DeviceListDialog, RowsStartCheckedAndSelectAllToggles) {
    DeviceListDialog list;
    list.loadSerials({"KZ0001", "KZ0002", "1-2.3"});
    ASSERT_EQ(list.rowCount(), 3);
    EXPECT_EQ(list.rowText(2), QStringLiteral("1-2.3"));
    EXPECT_TRUE(allChecked(list, true));

    // The toggle alternates: the first click unchecks every row and the second checks them all
    // again.
    list.selectAllButton()->click();
    EXPECT_TRUE(allChecked(list, false));
    list.selectAllButton()->click();
    EXPECT_TRUE(allChecked(list, true));
}

TEST(DeviceListDialog, ReopeningRebuildsTheRowsAndTheToggle) {
    DeviceListDialog list;
    list.loadSerials({"a", "b"});
    list.selectAllButton()->click();  // leaves the toggle on "check all"
    // Ten rows replace the two, all checked, and the toggle goes back to unchecking on its next
    // click.
    list.loadSerials(std::vector<std::string>(10, "dev"));
    EXPECT_EQ(list.rowCount(), 10);  // the tenth interface gets a row too
    EXPECT_TRUE(allChecked(list, true));
    list.selectAllButton()->click();
    EXPECT_TRUE(allChecked(list, false));
}

// A device without a serial string shows its port.
TEST(DeviceListDialog, RowsAreTheSerialsOfTheTableInItsOrder) {
    SimHidBackend backend;
    const std::pair<const char*, const char*> devices[] = {
        {"KZ-AAAA", "1-1"}, {"KZ-BBBB", "1-2"}, {"", "1-4.1"}};
    for (const auto& [serial, port] : devices) {
        auto device = std::make_shared<test::ScriptedHidDevice>(0x5E1B, 0x0001, 9);
        device->setSerial(serial);
        backend.attach(std::string("hidraw-") + port, device, {.portPath = port});
    }
    HidDeviceTable table(&backend);
    // The search matches the vendor and product IDs given to every scripted device.
    ASSERT_TRUE(table.search(0x5E1B, 0x0001));

    DeviceListDialog list;
    list.load(table);
    ASSERT_EQ(list.rowCount(), 3);
    // Each row matches the table entry's serial field, which for the device without a serial holds
    // its port path, as row 2 shows.
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(list.rowText(row).toStdString(),
                  table.entry(static_cast<std::size_t>(row)).serial);
    }
    EXPECT_EQ(list.rowText(0), QStringLiteral("KZ-AAAA"));
    EXPECT_EQ(list.rowText(2), QStringLiteral("1-4.1"));
    EXPECT_TRUE(allChecked(list, true));
}

}  // namespace
}  // namespace kzisp
