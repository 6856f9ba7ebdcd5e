// The main window over the controller: keys, the window after start-up, and whole updates
// on the simulated chip in virtual time with the Qt event loop as the UI thread.
#include <QFontMetricsF>
#include <QLineEdit>
#include <cmath>
#include <set>

#include "files/version_text.h"
#include "main_window_fixture.h"
#include "ui/controls/hover_button.h"
#include "ui/controls/press_action_button.h"
#include "ui/controls/single_line_label.h"

namespace kzisp::test {
namespace {

// The window keeps its widgets by Control: the table must name every control once, and
// the resource numbers skins knew them by must stay distinct.
TEST(ControlLayout, NamesEveryControlOnceWithItsOwnResourceNumber) {
    std::set<Control> controls;
    std::set<int> resources;
    for (const ControlSpec& spec : mainWindowControls()) {
        EXPECT_TRUE(controls.insert(spec.control).second) << spec.resourceId;
        EXPECT_TRUE(resources.insert(spec.resourceId).second) << spec.resourceId;
        EXPECT_LT(static_cast<std::size_t>(spec.control), kControlCount) << spec.resourceId;
        EXPECT_EQ(&controlSpec(spec.control), &spec);
    }
    EXPECT_EQ(controls.size(), kControlCount);
    EXPECT_EQ(controlSpec(Control::TestButton).resourceId, 1003);
    EXPECT_EQ(controlSpec(Control::EnableEncryption).resourceId, 1021);
}

TEST_F(MainWindow, AfterStartUpShowsTheUserControlsAtTheirPlacesAndHidesTheRest) {
    RecordingWindow& w = startUp("KZM30220", kSettings);
    EXPECT_EQ(w.size(), QSize(533, 293));
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(w.windowTitle(), "Updater");

    struct Expected {
        Control id;
        QRect rect;
    };
    // Dialog units turned into pixels, and the four skinned buttons at their pixel places.
    const Expected shown[] = {
        {Control::Title, {29, 2, 446, 21}},      {Control::Message, {38, 72, 456, 104}},
        {Control::Warning, {27, 163, 506, 41}},  {Control::Warning2, {27, 73, 500, 41}},
        {Control::Progress, {42, 205, 449, 18}}, {Control::Start, {66, 235, 158, 33}},
        {Control::Exit, {300, 235, 158, 33}},    {Control::Close, {506, 5, 16, 16}},
    };
    for (const Expected& e : shown) {
        SCOPED_TRACE(controlSpec(e.id).resourceId);
        EXPECT_TRUE(w.control(e.id)->isVisible());
        EXPECT_EQ(w.control(e.id)->geometry(), e.rect);
    }
    for (Control id :
         {Control::LoadFile, Control::Password, Control::Vid, Control::Pid, Control::Stage,
          Control::Log, Control::DeviceInfo, Control::VersionLabel, Control::Cs0,
          Control::EnableRollingCode, Control::IspDevice, Control::CustomerDevice, Control::InfoVid,
          Control::Button1, Control::Button2, Control::TestButton, Control::EnableEncryption}) {
        EXPECT_FALSE(w.control(id)->isVisible()) << controlSpec(id).resourceId;
    }
    EXPECT_TRUE(button(Control::IspDevice)->isChecked());
    EXPECT_TRUE(button(Control::Cs0)->isChecked());
    EXPECT_EQ(labelText(Control::Warning), "Keep it plugged in");

    // Fonts B (warnings), C (Start) and D (message line, the configured height), all bold;
    // their heights 15, 20 and 20 are cell heights, which the default face (DejaVu Sans)
    // fills at these em sizes.
    EXPECT_EQ(w.control(Control::Warning)->font().pixelSize(), 13);
    EXPECT_EQ(w.control(Control::Start)->font().pixelSize(), 17);
    EXPECT_EQ(w.control(Control::Message)->font().pixelSize(), 17);
    for (Control id : {Control::Warning, Control::Start, Control::Message})
        EXPECT_EQ(w.control(id)->font().weight(), QFont::Bold) << controlSpec(id).resourceId;
    EXPECT_EQ(w.control(Control::Title)->font().pixelSize(), 15);  // font A, cell height 18
    // The colour's low bytes: 300 shows as 44.
    EXPECT_EQ(transparent(Control::Message)->textColor(), QColor(10, 20, 44));
    EXPECT_EQ(transparent(Control::Title)->textColor(), QColor(224, 224, 224));
}

// Start-up returns before the device has settled: the window paints at once and the first
// check follows from the event loop, with its text and the Start button.
TEST_F(MainWindow, PaintsBeforeTheFirstDeviceCheck) {
    RecordingWindow& w =
        startUp("KZM30220", "DeviceChangeCheck=1\r\nDeviceConnectText=Connected\r\n");
    EXPECT_TRUE(chip_->clock.waits().empty()) << "start-up blocked the UI thread";
    EXPECT_EQ(w.controller().presenceChecksPending(), 1);
    EXPECT_EQ(labelText(Control::Message), "");
    EXPECT_FALSE(w.control(Control::Start)->isEnabled());
    bool painted = false;
    w.setFirstFrameHook([&painted] { painted = true; });
    QElapsedTimer timer;
    timer.start();
    while (w.controller().presenceChecksPending() > 0) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_LT(timer.elapsed(), 20000) << "the first device check never ran";
    }
    EXPECT_TRUE(painted) << "the window waited for the check before its first frame";
    EXPECT_EQ(labelText(Control::Message), "Connected");
    EXPECT_TRUE(w.control(Control::Start)->isEnabled());
}

TEST_F(MainWindow, FontsAAndBTakeTheirAverageCharacterWidths) {
    RecordingWindow& w = startUp("KZM30220", kSettings);
    // Title line: font A, 9 pixels; warning line: font B, 8 pixels (the face is scaled in
    // whole percent and its advances hinted, so a little either way).
    const std::pair<Control, qreal> widths[] = {{Control::Title, 9.0}, {Control::Warning, 8.0}};
    for (const auto& [id, width] : widths)
        EXPECT_NEAR(QFontMetricsF(w.control(id)->font()).averageCharWidth(), width, 0.3)
            << controlSpec(id).resourceId;
}

// A positive font height is the cell height: the character with its internal leading, so
// ascent plus descent come out at the height asked for, whatever the face. A negative one
// is the character (em) height itself.
TEST_F(MainWindow, PositiveFontHeightsAreCellHeights) {
    RecordingWindow& w = startUp("KZM30220", kSettings);
    const std::pair<Control, int> cells[] = {
        {Control::Title, 18}, {Control::Warning, 15}, {Control::Start, 20}, {Control::Message, 20}};
    for (const auto& [id, cell] : cells) {
        SCOPED_TRACE(controlSpec(id).resourceId);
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
    EXPECT_EQ(w.control(Control::Message)->font().pixelSize(), 20);
}

TEST_F(MainWindow, WithoutTheFontSizeKeyTheMessageLineKeepsTheDefaultHeight) {
    RecordingWindow& w = startUp("KZM30220", "ISPTitle=Updater\r\n");
    EXPECT_EQ(w.control(Control::Message)->font().pixelSize(), QFont().pixelSize());
    EXPECT_EQ(w.control(Control::Message)->font().weight(), QFont::Bold);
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
    EXPECT_EQ(labelText(Control::Title), title);
    EXPECT_EQ(labelText(Control::Message), "ISP Program");

    const QImage frame = w.grab().toImage();
    const QColor behindTitle = frame.pixelColor(w.control(Control::Title)->geometry().topLeft());
    const QRect message = w.control(Control::Message)->geometry();
    const QColor behindMessage = frame.pixelColor(message.left() + 2, message.bottom() - 2);
    EXPECT_GE(contrast(transparent(Control::Title)->textColor(), behindTitle), 4.5);
    EXPECT_GE(contrast(transparent(Control::Message)->textColor(), behindMessage), 4.5);

    const std::pair<Control, const char*> faces[] = {{Control::Start, "Start"},
                                                     {Control::Exit, "Exit"}};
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
    const QRect close = w.control(Control::Close)->geometry();
    EXPECT_NE(frame.pixelColor(close.center()), frame.pixelColor(close.left() - 3, close.top()));

    auto* loadFile = static_cast<HoverButton*>(w.control(Control::LoadFile));
    EXPECT_TRUE(loadFile->isVisible());
    EXPECT_TRUE(loadFile->hasIcon());
    EXPECT_EQ(loadFile->font().pixelSize(),
              w.control(Control::Title)->font().pixelSize());  // font A
    EXPECT_TRUE(w.rect().contains(loadFile->geometry()));
    const int needed = HoverButton::kIconExtent +
                       QFontMetrics(loadFile->font()).horizontalAdvance(loadFile->text()) + 6;
    EXPECT_LE(needed, loadFile->width()) << "Load File's words are cut";

    // What a loaded file brings out reads on the dark background too.
    for (Control id : {Control::PasswordLabel, Control::EnableRollingCode, Control::Cs0,
                       Control::CodeSecurityGroup}) {
        const QColor text = w.control(id)->palette().color(QPalette::WindowText);
        EXPECT_GE(contrast(text, behindMessage), 4.5) << controlSpec(id).resourceId;
    }
}

// A package decides the look, even one without bitmaps: its title, no drawn faces, and
// Start and Exit as plain labelled buttons.
TEST_F(MainWindow, APackageWithoutBitmapsKeepsThePlainButtons) {
    RecordingWindow& w = startUp("KZM30220", std::string(kSettings) + "StartButtonString=Go\r\n");
    EXPECT_EQ(w.windowTitle(), "Updater");
    const std::pair<Control, const char*> plain[] = {{Control::Start, "Go"},
                                                     {Control::Exit, "Exit"}};
    for (const auto& [id, label] : plain) {
        auto* button = static_cast<PressActionButton*>(w.control(id));
        EXPECT_TRUE(button->isVisible()) << controlSpec(id).resourceId;
        EXPECT_EQ(button->text(), "") << controlSpec(id).resourceId;
        EXPECT_EQ(button->plainLabel(), label);
    }
}

// Load File and Set Rolling Code show their icons (greyed while disabled); the hidden
// version label holds the version line, not its template text.
TEST_F(MainWindow, IconButtonsShowTheirIconsAndTheVersionLabelTheVersion) {
    RecordingWindow& w = startUp("KZM30220", "", false);
    for (Control id : {Control::LoadFile, Control::SetRollingCode}) {
        SCOPED_TRACE(controlSpec(id).resourceId);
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
    const auto* version = static_cast<SingleLineLabel*>(w.control(Control::VersionLabel));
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
    drag(w.control(Control::Exit), {10, 10}, {40, 25});
    EXPECT_EQ(w.pos(), QPoint(140, 125));
}

TEST_F(MainWindow, EnterStartsOnlyWhileStartIsEnabledAndEscapeOrSpaceDoNothing) {
    RecordingWindow& w = startUp("KZM30220", kSettings);
    w.enableStart(false);
    key(Qt::Key_Return);
    EXPECT_FALSE(w.controller().updateRunning());

    key(Qt::Key_Escape);
    // Space would press the focused exit button, which ends the window.
    key(Qt::Key_Space, Control::Exit);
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
    auto* vid = static_cast<QLineEdit*>(window_->control(Control::Vid));
    auto* pid = static_cast<QLineEdit*>(window_->control(Control::Pid));
    button(Control::CustomerDevice)->click();
    EXPECT_TRUE(vid->isEnabled());
    EXPECT_TRUE(pid->isEnabled());
    vid->setText("1234");
    pid->setText("ABCD");
    button(Control::IspDevice)->click();
    EXPECT_EQ(vid->text(), "5E1B");
    EXPECT_EQ(pid->text(), "4537");
    EXPECT_FALSE(vid->isEnabled());
    EXPECT_FALSE(pid->isEnabled());
    EXPECT_EQ(window_->controller().controls().stage, UpdateStage::IspProgram);
}

TEST_F(MainWindow, EitherExitButtonBroadcastsOnceAndEndsTheWindow) {
    for (Control id : {Control::Exit, Control::Close}) {
        SCOPED_TRACE(controlSpec(id).resourceId);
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
    ASSERT_TRUE(button(Control::Start)->isEnabled());
    runUpdate();

    EXPECT_EQ(bar()->value(), 100);
    EXPECT_EQ(w.progressColor(), (Rgb{0, 255, 0}));
    std::vector<std::string> order;
    for (const std::string& s : w.stages)
        if (order.empty() || order.back() != s) order.push_back(s);
    EXPECT_EQ(order, (std::vector<std::string>{"Chip Erasing", "Programming"}));
    EXPECT_EQ(labelText(Control::Stage).toStdString(), w.stages.back());
    EXPECT_EQ(labelText(Control::Message), "Done");
    EXPECT_TRUE(button(Control::Start)->isEnabled());
    EXPECT_TRUE(chip_->flashHolds(0, chip_->chipMemory().checksumLength));
}

TEST_F(MainWindow, AFailureTurnsTheBarRedAndTheNextStartGreenAgain) {
    // The chip's password differs from the one the package carries.
    RecordingWindow& w = startUp("KZM30220:password=12345678", kSettings);
    runUpdate();
    EXPECT_EQ(w.progressColor(), (Rgb{255, 0, 0}));
    EXPECT_EQ(labelText(Control::Message), "Failed");
    ASSERT_TRUE(button(Control::Start)->isEnabled());

    button(Control::Start)->click();
    EXPECT_EQ(w.progressColor(), (Rgb{0, 255, 0}));
    QElapsedTimer timer;
    timer.start();
    while (w.controller().updateRunning() && timer.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
}

}  // namespace
}  // namespace kzisp::test
