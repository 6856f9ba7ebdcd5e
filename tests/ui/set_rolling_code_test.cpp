// The Set Rolling Code button of the plain program: usable only after a firmware file with
// a sound rolling-code file was loaded, it opens the rolling-code dialog for the chip
// chosen in the chip list, and OK writes the boxes into the file beside the firmware.
#include <QLineEdit>
#include <QTimer>
#include <fstream>
#include <functional>

#include "main_window_fixture.h"
#include "settings/rolling_code.h"
#include "ui/controls/hex_edit.h"
#include "ui/dialogs/rolling_code_dialog.h"

namespace kzisp::test {
namespace {

class SetRollingCode : public MainWindow {
  protected:
    // A HEX file of four bytes at 0 for a family-1 chip, and its rolling-code file.
    fs::path writeFirmware(const std::string& rollingCode) {
        const fs::path hex = base_ / "board.hex";
        std::ofstream(hex) << ":0400000001020304F2\n:00000001FF\n";
        if (!rollingCode.empty()) std::ofstream(base_ / "board.INI") << rollingCode;
        return hex;
    }

    void loadFile(const std::string& chip, const fs::path& file) {
        window_->chipChoice = chip;
        window_->fileChoice = file;
        button(Control::LoadFile)->click();
    }

    // Presses the button and hands the dialog it opens to `act`, which must close it.
    bool pressAndAnswer(const std::function<void(RollingCodeDialog&)>& act) {
        bool opened = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<RollingCodeDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            opened = true;
            act(*dialog);
        });
        button(Control::SetRollingCode)->click();
        return opened;
    }
};

constexpr const char* kRollingFile =
    "[Rolling Code]\r\nAddress=0x3000\r\nWord_Length=2\r\nCount=12345678\r\nStep=1\r\n";

TEST_F(SetRollingCode, OpensForTheChosenChipAndOkWritesTheBoxes) {
    RecordingWindow& w = startUp("KZR3011x", "", false);
    EXPECT_FALSE(button(Control::SetRollingCode)->isEnabled());
    loadFile("KZR3011x", writeFirmware(kRollingFile));
    ASSERT_TRUE(button(Control::SetRollingCode)->isEnabled());

    // Family 1: one 8-digit box per 32-bit word, most significant on the left.
    const bool opened = pressAndAnswer([](RollingCodeDialog& dialog) {
        EXPECT_EQ(dialog.addressBox()->text(), "0x3000");
        EXPECT_TRUE(dialog.valueBox(1)->isVisibleTo(&dialog));
        EXPECT_FALSE(dialog.valueBox(2)->isVisibleTo(&dialog));
        EXPECT_EQ(dialog.valueBox(0)->text(), "00000000");
        EXPECT_EQ(dialog.valueBox(1)->text(), "12345678");
        dialog.valueBox(0)->setText("ABCDEF01");
        dialog.stepBox(1)->setText("10");
        dialog.accept();
    });
    ASSERT_TRUE(opened);
    EXPECT_EQ(w.controller().chipName(), "KZR3011x");
    const RollingCodeSettings stored = readRollingCodeFile(base_ / "board.INI");
    EXPECT_EQ(stored.count, "ABCDEF0112345678");
    EXPECT_EQ(stored.step, "0000000000000010");
    EXPECT_EQ(stored.addressText, "0x3000");

    // Cancel leaves the file as it is.
    ASSERT_TRUE(pressAndAnswer([](RollingCodeDialog& dialog) {
        dialog.valueBox(1)->setText("0");
        dialog.reject();
    }));
    EXPECT_EQ(readRollingCodeFile(base_ / "board.INI").count, "ABCDEF0112345678");
}

TEST_F(SetRollingCode, StaysDisabledWithoutASoundRollingCodeFile) {
    struct Case {
        const char* what;
        std::string rollingCode;
    };
    const Case cases[] = {
        {"no file", ""},
        // The code would overwrite firmware bytes at 0.
        {"over the firmware", "[Rolling Code]\r\nAddress=0\r\nWord_Length=1\r\nCount=1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window_.reset();
        startUp("KZR3011x", "", false);
        fs::remove(base_ / "board.INI");
        loadFile("KZR3011x", writeFirmware(c.rollingCode));
        EXPECT_FALSE(button(Control::SetRollingCode)->isEnabled());
    }
    // The packaged updater never offers it.
    window_.reset();
    startUp("KZM30220", kSettings);
    EXPECT_FALSE(button(Control::SetRollingCode)->isEnabled());
}

}  // namespace
}  // namespace kzisp::test
