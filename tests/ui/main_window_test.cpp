// The main window over the controller: keys, the window after start-up, and whole updates
// on the simulated chip in virtual time with the Qt event loop as the UI thread.
#include <QFontMetricsF>
#include <QLineEdit>
#include <cmath>

#include "files/version_text.h"
#include "main_window_fixture.h"
#include "ui/controls/hover_button.h"
#include "ui/controls/press_action_button.h"
#include "ui/controls/single_line_label.h"

namespace kzisp::test {
namespace {

TEST_F(MainWindow, AfterStartUpShowsTheUserControlsAtTheirPlacesAndHidesTheRest) {
    RecordingWindow& w = startUp("KZM30220", kSettings);
    EXPECT_EQ(w.size(), QSize(533, 293));
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(w.windowTitle(), "Updater");

    struct Expected {
        int id;
        QRect rect;
    };
    // Dialog units turned into pixels, and the four skinned buttons at their pixel places.
    const Expected shown[] = {
        {kIdTitle, {29, 2, 446, 21}},      {kIdMessage, {38, 72, 456, 104}},
        {kIdWarning, {27, 163, 506, 41}},  {kIdWarning2, {27, 73, 500, 41}},
        {kIdProgress, {42, 205, 449, 18}}, {kIdStart, {66, 235, 158, 33}},
        {kIdExit, {300, 235, 158, 33}},    {kIdClose, {506, 5, 16, 16}},
    };
    for (const Expected& e : shown) {
        SCOPED_TRACE(e.id);
        EXPECT_TRUE(w.control(e.id)->isVisible());
        EXPECT_EQ(w.control(e.id)->geometry(), e.rect);
    }
    for (int id : std::initializer_list<int>{kIdLoadFile, kIdPassword, kIdVid, kIdPid, kIdStage,
                                             kIdLog, kIdDeviceInfo, kIdVersionLabel, kIdCs0,
                                             kIdEnableRollingCode, kIdIspDevice, kIdCustomerDevice,
                                             kIdInfoVid, kIdButton1, kIdButton2, 1003, 1021}) {
        EXPECT_FALSE(w.control(id)->isVisible()) << id;
    }
    EXPECT_TRUE(button(kIdIspDevice)->isChecked());
    EXPECT_TRUE(button(kIdCs0)->isChecked());
    EXPECT_EQ(labelText(kIdWarning), "Keep it plugged in");

    // Fonts B (warnings), C (Start) and D (message line, the configured height), all bold;
    // their heights 15, 20 and 20 are cell heights, which the default face (DejaVu Sans)
    // fills at these em sizes.
    EXPECT_EQ(w.control(kIdWarning)->font().pixelSize(), 13);
    EXPECT_EQ(w.control(kIdStart)->font().pixelSize(), 17);
    EXPECT_EQ(w.control(kIdMessage)->font().pixelSize(), 17);
    for (int id : {kIdWarning, kIdStart, kIdMessage})
        EXPECT_EQ(w.control(id)->font().weight(), QFont::Bold) << id;
    EXPECT_EQ(w.control(kIdTitle)->font().pixelSize(), 15);  // font A, cell height 18
    // The colour's low bytes: 300 shows as 44.
    EXPECT_EQ(transparent(kIdMessage)->textColor(), QColor(10, 20, 44));
    EXPECT_EQ(transparent(kIdTitle)->textColor(), QColor(224, 224, 224));
}

// Start-up returns before the device has settled: the window paints at once and the first
// check follows from the event loop, with its text and the Start button.
TEST_F(MainWindow, PaintsBeforeTheFirstDeviceCheck) {
    RecordingWindow& w =
        startUp("KZM30220", "DeviceChangeCheck=1\r\nDeviceConnectText=Connected\r\n");
    EXPECT_TRUE(chip_->clock.waits().empty()) << "start-up blocked the UI thread";
    EXPECT_EQ(w.controller().presenceChecksPending(), 1);
    EXPECT_EQ(labelText(kIdMessage), "");
    EXPECT_FALSE(w.control(kIdStart)->isEnabled());
    bool painted = false;
    w.setFirstFrameHook([&painted] { painted = true; });
    QElapsedTimer timer;
    timer.start();
    while (w.controller().presenceChecksPending() > 0) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_LT(timer.elapsed(), 20000) << "the first device check never ran";
    }
    EXPECT_TRUE(painted) << "the window waited for the check before its first frame";
    EXPECT_EQ(labelText(kIdMessage), "Connected");
    EXPECT_TRUE(w.control(kIdStart)->isEnabled());
}

TEST_F(MainWindow, FontsAAndBTakeTheirAverageCharacterWidths) {
    RecordingWindow& w = startUp("KZM30220", kSettings);
    // Title line: font A, 9 pixels; warning line: font B, 8 pixels (the face is scaled in
    // whole percent and its advances hinted, so a little either way).
    const std::pair<int, qreal> widths[] = {{kIdTitle, 9.0}, {kIdWarning, 8.0}};
    for (const auto& [id, width] : widths)
        EXPECT_NEAR(QFontMetricsF(w.control(id)->font()).averageCharWidth(), width, 0.3) << id;
}

// A positive font height is the cell height: the character with its internal leading, so
// ascent plus descent come out at the height asked for, whatever the face. A negative one
// is the character (em) height itself.
TEST_F(MainWindow, PositiveFontHeightsAreCellHeights) {
    RecordingWindow& w = startUp("KZM30220", kSettings);
    const std::pair<int, int> cells[] = {
        {kIdTitle, 18}, {kIdWarning, 15}, {kIdStart, 20}, {kIdMessage, 20}};
    for (const auto& [id, cell] : cells) {
        SCOPED_TRACE(id);
        const QFont font = w.control(id)->font();
        const QFontMetricsF metrics(font);
        EXPECT_LT(font.pixelSize(), cell);
        EXPECT_NEAR(metrics.ascent() + metrics.descent(), cell, 1.0);
        // One pixel more em would overshoot the cell by more than the rounding allows.
        QFont larger = font;
        larger.setPixelSize(font.pixelSize() + 1);
        const QFontMetricsF largerMetrics(larger);
        EXPECT_GT(largerMetrics.ascent() + largerMetrics.descent(), cell);
    }
}

TEST_F(MainWindow, ANegativeMessageFontHeightIsTheCharacterHeight) {
    RecordingWindow& w = startUp("KZM30220", "ISPMSGFontColorSize=-20\r\n");
    EXPECT_EQ(w.control(kIdMessage)->font().pixelSize(), 20);
}

TEST_F(MainWindow, WithoutTheFontSizeKeyTheMessageLineKeepsTheDefaultHeight) {
    RecordingWindow& w = startUp("KZM30220", "ISPTitle=Updater\r\n");
    EXPECT_EQ(w.control(kIdMessage)->font().pixelSize(), QFont().pixelSize());
    EXPECT_EQ(w.control(kIdMessage)->font().weight(), QFont::Bold);
}

// Relative luminance contrast of two colours (1 to 21); 4.5 is what body text needs.
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            v /= 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Without any package the window wears its built-in skin: the program's name and version
// as the title, readable text on a drawn background, Start, Exit and close faces, and Load
// File with its icon and words in full.
TEST_F(MainWindow, ThePlainProgramWearsTheBuiltInSkin) {
    RecordingWindow& w = startUp("KZM30220", "", false);
    const QString title = "kzisp " + QString::fromStdString(programVersionText());
    EXPECT_EQ(w.windowTitle(), title);
    EXPECT_EQ(labelText(kIdTitle), title);
    EXPECT_EQ(labelText(kIdMessage), "ISP Program");

    const QImage frame = w.grab().toImage();
    const QColor behindTitle = frame.pixelColor(w.control(kIdTitle)->geometry().topLeft());
    const QRect message = w.control(kIdMessage)->geometry();
    const QColor behindMessage = frame.pixelColor(message.left() + 2, message.bottom() - 2);
    EXPECT_GE(contrast(transparent(kIdTitle)->textColor(), behindTitle), 4.5);
    EXPECT_GE(contrast(transparent(kIdMessage)->textColor(), behindMessage), 4.5);

    const std::pair<int, const char*> faces[] = {{kIdStart, "Start"}, {kIdExit, "Exit"}};
    for (const auto& [id, words] : faces) {
        SCOPED_TRACE(words);
        auto* face = static_cast<PressActionButton*>(w.control(id));
        EXPECT_TRUE(face->isVisible());
        EXPECT_EQ(face->text(), words);
        // The face's own colour, not the window's background, at its left end.
        const QRect r = face->geometry();
        const QColor left = frame.pixelColor(r.left() + 8, r.center().y());
        EXPECT_GT(
            std::max(std::abs(left.red() - left.green()), std::abs(left.green() - left.blue())),
            60);
    }
    const QRect close = w.control(kIdClose)->geometry();
    EXPECT_NE(frame.pixelColor(close.center()), frame.pixelColor(close.left() - 3, close.top()));

    auto* loadFile = static_cast<HoverButton*>(w.control(kIdLoadFile));
    EXPECT_TRUE(loadFile->isVisible());
    EXPECT_TRUE(loadFile->hasIcon());
    EXPECT_EQ(loadFile->font().pixelSize(), w.control(kIdTitle)->font().pixelSize());  // font A
    EXPECT_TRUE(w.rect().contains(loadFile->geometry()));
    const int needed = HoverButton::kIconExtent +
                       QFontMetrics(loadFile->font()).horizontalAdvance(loadFile->text()) + 6;
    EXPECT_LE(needed, loadFile->width()) << "Load File's words are cut";

    // What a loaded file brings out reads on the dark background too.
    for (int id : {kIdPasswordLabel, kIdEnableRollingCode, kIdCs0, kIdCodeSecurityGroup}) {
        const QColor text = w.control(id)->palette().color(QPalette::WindowText);
        EXPECT_GE(contrast(text, behindMessage), 4.5) << id;
    }
}

// A package decides the look, even one without bitmaps: its title, no drawn faces, and
// Start and Exit as plain labelled buttons.
TEST_F(MainWindow, APackageWithoutBitmapsKeepsThePlainButtons) {
    RecordingWindow& w = startUp("KZM30220", std::string(kSettings) + "StartButtonString=Go\r\n");
    EXPECT_EQ(w.windowTitle(), "Updater");
    const std::pair<int, const char*> plain[] = {{kIdStart, "Go"}, {kIdExit, "Exit"}};
    for (const auto& [id, label] : plain) {
        auto* button = static_cast<PressActionButton*>(w.control(id));
        EXPECT_TRUE(button->isVisible()) << id;
        EXPECT_EQ(button->text(), "") << id;
        EXPECT_EQ(button->plainLabel(), label);
    }
}

// Load File and Set Rolling Code show their icons (greyed while disabled); the hidden
// version label holds the version line, not its template text.
TEST_F(MainWindow, IconButtonsShowTheirIconsAndTheVersionLabelTheVersion) {
    RecordingWindow& w = startUp("KZM30220", "", false);
    for (int id : {kIdLoadFile, kIdSetRollingCode}) {
        SCOPED_TRACE(id);
        auto* iconButton = static_cast<HoverButton*>(w.control(id));
        ASSERT_TRUE(iconButton->hasIcon());
        iconButton->setEnabled(true);
        const QImage enabled = iconButton->grab().toImage();
        iconButton->setEnabled(false);
        const QImage disabled = iconButton->grab().toImage();
        EXPECT_NE(enabled, disabled) << "the disabled icon is not greyed";
        // Somewhere on the enabled face is the icon's own amber or green.
        bool coloured = false;
        for (int y = 0; y < enabled.height() && !coloured; ++y) {
            for (int x = 0; x < enabled.width() && !coloured; ++x) {
                const QColor c = enabled.pixelColor(x, y);
                coloured =
                    std::abs(c.red() - c.green()) > 60 || std::abs(c.green() - c.blue()) > 60;
            }
        }
        EXPECT_TRUE(coloured);
    }
    const auto* version = static_cast<SingleLineLabel*>(w.control(kIdVersionLabel));
    EXPECT_EQ(version->labelText(), QString::fromStdString(programVersionText()));
    EXPECT_TRUE(version->labelText().startsWith("Version "));
}

TEST_F(MainWindow, DraggingTheBackgroundMovesTheWindowAndPressingAButtonDoesNot) {
    RecordingWindow& w = startUp("KZM30220", kSettings);
    w.move(100, 100);
    const auto drag = [](QWidget* target, QPoint from, QPoint by) {
        const QPoint global = target->mapToGlobal(from);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), QPointF(global), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(from + by), QPointF(global + by), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(from + by), QPointF(global + by),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    };
    drag(&w, {5, 280}, {40, 25});
    EXPECT_EQ(w.pos(), QPoint(140, 125));
    drag(w.control(kIdExit), {10, 10}, {40, 25});
    EXPECT_EQ(w.pos(), QPoint(140, 125));
}

TEST_F(MainWindow, EnterStartsOnlyWhileStartIsEnabledAndEscapeOrSpaceDoNothing) {
    RecordingWindow& w = startUp("KZM30220", kSettings);
    w.enableStart(false);
    key(Qt::Key_Return);
    EXPECT_FALSE(w.controller().updateRunning());

    key(Qt::Key_Escape);
    // Space would press the focused exit button, which ends the window.
    key(Qt::Key_Space, kIdExit);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&w, &escape);
    QApplication::processEvents();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.controller().updateRunning());

    w.enableStart(true);
    key(Qt::Key_Return);
    EXPECT_TRUE(w.controller().updateRunning());
    QElapsedTimer timer;
    timer.start();
    while (w.controller().updateRunning() && timer.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(w.controller().updateRunning());
}

// The ISP device takes the default IDs and locks the edits; a customer device unlocks them.
TEST_F(MainWindow, TheDeviceTypeChoiceSetsTheIdEdits) {
    startUp("KZM30220", kSettings);
    auto* vid = static_cast<QLineEdit*>(window_->control(kIdVid));
    auto* pid = static_cast<QLineEdit*>(window_->control(kIdPid));
    button(kIdCustomerDevice)->click();
    EXPECT_TRUE(vid->isEnabled());
    EXPECT_TRUE(pid->isEnabled());
    vid->setText("1234");
    pid->setText("ABCD");
    button(kIdIspDevice)->click();
    EXPECT_EQ(vid->text(), "5E1B");
    EXPECT_EQ(pid->text(), "4537");
    EXPECT_FALSE(vid->isEnabled());
    EXPECT_FALSE(pid->isEnabled());
    EXPECT_EQ(window_->controller().controls().stage, UpdateStage::IspProgram);
}

TEST_F(MainWindow, EitherExitButtonBroadcastsOnceAndEndsTheWindow) {
    for (int id : {kIdExit, kIdClose}) {
        SCOPED_TRACE(id);
        broadcaster_.clear();
        RecordingWindow& w = startUp("KZM30220", kSettings);
        button(id)->click();
        EXPECT_EQ(broadcaster_.calls(), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}}));
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(w.result(), 1);
    }
}

TEST_F(MainWindow, AFullUpdateRunsThroughTheWindow) {
    RecordingWindow& w = startUp("KZM30220", kSettings);
    ASSERT_TRUE(button(kIdStart)->isEnabled());
    runUpdate();

    EXPECT_EQ(bar()->value(), 100);
    EXPECT_EQ(w.progressColor(), (Rgb{0, 255, 0}));
    std::vector<std::string> order;
    for (const std::string& s : w.stages)
        if (order.empty() || order.back() != s) order.push_back(s);
    EXPECT_EQ(order, (std::vector<std::string>{"Chip Erasing", "Programming"}));
    EXPECT_EQ(labelText(kIdStage).toStdString(), w.stages.back());
    EXPECT_EQ(labelText(kIdMessage), "Done");
    EXPECT_TRUE(button(kIdStart)->isEnabled());
    EXPECT_TRUE(chip_->flashHolds(0, chip_->chipMemory().checksumLength));
}

TEST_F(MainWindow, AFailureTurnsTheBarRedAndTheNextStartGreenAgain) {
    // The chip's password differs from the one the package carries.
    RecordingWindow& w = startUp("KZM30220:password=12345678", kSettings);
    runUpdate();
    EXPECT_EQ(w.progressColor(), (Rgb{255, 0, 0}));
    EXPECT_EQ(labelText(kIdMessage), "Failed");
    ASSERT_TRUE(button(kIdStart)->isEnabled());

    button(kIdStart)->click();
    EXPECT_EQ(w.progressColor(), (Rgb{0, 255, 0}));
    QElapsedTimer timer;
    timer.start();
    while (w.controller().updateRunning() && timer.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
}

}  // namespace
}  // namespace kzisp::test
