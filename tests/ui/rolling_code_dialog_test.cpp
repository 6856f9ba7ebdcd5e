/*
 * Checks that the rolling-code dialog built from RollingCodeDialogModel::fromSettings lays out one
 * value box per word or byte, with the highest address on the left, sizes the boxes for 16- or
 * 32-bit words, and writes the edited boxes back into the file on accept. The helpers gather the
 * visible boxes in screen order and build settings with a fixed step of "1".
 */
#include "ui/dialogs/rolling_code_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <algorithm>
#include <filesystem>
#include <vector>

#include "settings/rolling_code.h"
#include "ui/controls/hex_edit.h"

namespace kzisp {
namespace {

// One visible value box: its left edge on screen, the address caption above it and the text it
// holds.
struct Column {
    int x;
    QString caption;
    QString value;
};

// The shown columns, ordered by where they sit on screen.
std::vector<Column> shownColumns(const RollingCodeDialog& dialog) {
    std::vector<Column> columns;
    for (std::size_t i = 0; i < kRollingCodeMaxBoxes; ++i) {
        // Boxes past the configured length are hidden, so only the words or bytes in use are
        // collected.
        if (dialog.valueBox(i)->isHidden()) continue;
        columns.push_back(
            {dialog.valueBox(i)->x(), dialog.caption(i)->text(), dialog.valueBox(i)->text()});
    }
    // Box index order need not match screen order, so sorting by x puts the leftmost column first,
    // which is the highest address.
    std::sort(columns.begin(), columns.end(),
              [](const Column& a, const Column& b) { return a.x < b.x; });
    return columns;
}

// Used only where the dialog is never accepted, so `addressText` just needs to be present, not to
// match `address`.
RollingCodeSettings settings(int32_t address, int32_t words, std::string count) {
    RollingCodeSettings s;
    s.address = address;
    s.addressText = "0x" + std::to_string(address);
    s.wordLength = words;
    s.count = std::move(count);
    s.step = "1";
    return s;
}

TEST(RollingCodeDialog, Family0ShowsTheHighestAddressOnTheLeft) {
    RollingCodeDialog dialog(RollingCodeDialogModel::fromSettings(
        RollingCodeUnit::Word16, "unused.INI", settings(0x100, 3, "12")));
    const std::vector<Column> columns = shownColumns(dialog);
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[0].caption, QStringLiteral("0x0102"));
    EXPECT_EQ(columns[1].caption, QStringLiteral("0x0101"));
    EXPECT_EQ(columns[2].caption, QStringLiteral("0x0100"));
    // A count of "12" lands in the lowest word, the rightmost column, zero-padded to four hex
    // digits.
    EXPECT_EQ(columns[2].value, QStringLiteral("0012"));
    EXPECT_EQ(dialog.lengthLabel()->text(), QStringLiteral("Word Length :"));
    EXPECT_EQ(dialog.lengthBox()->text(), QStringLiteral("3"));
    EXPECT_EQ(dialog.valueBox(0)->maxLength(), 4);
}

TEST(RollingCodeDialog, Family1ColumnsAreWiderAndDoNotOverlap) {
    RollingCodeDialog narrow(RollingCodeDialogModel::fromSettings(
        RollingCodeUnit::Word16, "unused.INI", settings(0x100, 2, "0")));
    RollingCodeDialog wide(RollingCodeDialogModel::fromSettings(
        RollingCodeUnit::Word32, "unused.INI", settings(0x1000, 2, "0")));
    // Allows one pixel less than double, so rounding in the layout does not fail the test.
    EXPECT_GE(wide.valueBox(0)->width(), 2 * narrow.valueBox(0)->width() - 1);
    EXPECT_GT(wide.valueBox(1)->x(), wide.valueBox(0)->geometry().right());
    EXPECT_EQ(wide.valueBox(0)->maxLength(), 8);
    // Box 7 is hidden here, yet its geometry still has to fit inside the dialog.
    EXPECT_GE(wide.width(), wide.valueBox(7)->geometry().right());
}

TEST(RollingCodeDialog, OkWritesTheEditedBoxes) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kzisp_ui_rc_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "board.INI";
    RollingCodeDialog dialog(RollingCodeDialogModel::fromSettings(RollingCodeUnit::Byte, file, [] {
        RollingCodeSettings s;
        s.addressText = "0x20";
        s.address = 0x20;
        s.byteLength = 2;
        s.count = "0102";
        s.step = "0001";
        return s;
    }()));
    EXPECT_EQ(dialog.lengthLabel()->text(), QStringLiteral("Byte Length :"));
    // Box 1 holds the count's last two digits, so "f" is written as "0F" and "0102" becomes
    // "010F", while the step stays untouched.
    dialog.valueBox(1)->setText(QStringLiteral("f"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const RollingCodeSettings written = readRollingCodeFile(file);
    EXPECT_EQ(written.count, "010F");
    EXPECT_EQ(written.step, "0001");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kzisp
