/*
 * Checks the custom widgets on their own. The press-action button fires its command on the mouse
 * press and keeps colours per state, a key colour in its face and a plain labelled look. The hover
 * button clicks on release. The hex edit keeps only hex digits. The transparent label repaints the
 * window behind it and wraps long text.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "ui/controls/hex_edit.h"
#include "ui/controls/hover_button.h"
#include "ui/controls/press_action_button.h"
#include "ui/controls/transparent_label.h"

namespace kzisp {
namespace {

// The command comes once, on the left-button press; the release adds neither a second command nor
// a clicked signal.
TEST(PressActionButton, CommandFiresOnPressAndNotAgainOnRelease) {
    PressActionButton start;
    start.resize(80, 30);
    start.show();
    QSignalSpy commands(&start, &PressActionButton::commandPressed);
    QSignalSpy clicks(&start, &QPushButton::clicked);

    QTest::mousePress(&start, Qt::LeftButton);
    EXPECT_EQ(commands.count(), 1);
    QTest::mouseRelease(&start, Qt::LeftButton);
    EXPECT_EQ(commands.count(), 1);
    EXPECT_EQ(clicks.count(), 0);

    // A right-button click is not a command at all.
    QTest::mouseClick(&start, Qt::RightButton);
    EXPECT_EQ(commands.count(), 1);
}

TEST(PressActionButton, KeyboardClickStillGivesOneCommand) {
    PressActionButton start;
    start.show();
    QSignalSpy commands(&start, &PressActionButton::commandPressed);
    // A programmatic click, as from the keyboard, still comes through as exactly one command.
    start.click();
    EXPECT_EQ(commands.count(), 1);
}

TEST(PressActionButton, KeepsColoursByStateAndRefusesAlignmentOutOfRange) {
    PressActionButton button;
    // Only the Focus state takes the blue background, while the single setTextColor call reaches
    // the text colour of all three states.
    button.setColors(ButtonState::Focus, {Qt::blue, Qt::red});
    button.setTextColor(Qt::green);
    EXPECT_EQ(button.colors(ButtonState::Focus).background, QColor(Qt::blue));
    for (ButtonState state : {ButtonState::Hover, ButtonState::Normal, ButtonState::Focus})
        EXPECT_EQ(button.colors(state).text, QColor(Qt::green));
    EXPECT_NE(button.colors(ButtonState::Normal).background, QColor(Qt::blue));
    // Alignment 3 is accepted and 4 refused, and the refused value leaves the stored 3 in place.
    EXPECT_TRUE(button.setAlign(3));
    EXPECT_FALSE(button.setAlign(4));
    EXPECT_EQ(button.align(), 3);
}

TEST(PressActionButton, MagentaOfTheFaceShowsTheBackground) {
    QImage face(10, 10, QImage::Format_RGB32);
    face.fill(QColor(255, 0, 255));
    // The face is magenta except for a 4 × 4 blue square whose corner is at (3, 3).
    QPainter(&face).fillRect(3, 3, 4, 4, Qt::blue);

    PressActionButton button;
    button.resize(14, 14);
    button.setColors(ButtonState::Normal, {Qt::green, button.colors(ButtonState::Normal).text});
    button.setBitmaps(face, qRgb(255, 0, 255));
    const QImage shot = button.grab().toImage();
    // Point (7, 7) of the grab falls on blue face, while (3, 3) falls on a magenta face pixel and
    // shows the green Normal background instead.
    EXPECT_EQ(shot.pixelColor(7, 7), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(3, 3), QColor(Qt::green));  // a magenta pixel of the face
}

TEST(PressActionButton, WithoutAFaceDrawsAPlainButtonWithItsLabel) {
    PressActionButton button;
    button.resize(80, 30);
    // As the skin sets it: nothing behind the face.
    button.setBackgroundColor(QColor(Qt::transparent));
    QPalette palette = button.palette();
    const QColor fill(200, 220, 255);  // unlike the window behind
    palette.setColor(QPalette::Button, fill);
    button.setPalette(palette);
    const auto darkPixels = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixelColor(x, y).lightness() < 100 ? 1 : 0;
        return count;
    };

    button.setPlainLabel("Start");
    QImage shot = button.grab().toImage();
    // Point (40, 3) lies at the top middle of the 80 × 30 button, above the label, so it shows the
    // plain fill.
    EXPECT_EQ(shot.pixelColor(40, 3), fill);
    // Dark pixels, those with a lightness under 100, count the label's glyphs against the light
    // fill.
    EXPECT_GT(darkPixels(shot), 20);  // the label

    // A face takes over: no plain fill and no label around or over it.
    QImage face(10, 10, QImage::Format_RGB32);
    face.fill(Qt::blue);
    // The face is all blue, so nothing in it matches the magenta key.
    button.setBitmaps(face, qRgb(255, 0, 255));
    shot = button.grab().toImage();
    EXPECT_NE(shot.pixelColor(40, 3), fill);
    EXPECT_EQ(shot.pixelColor(40, 15), QColor(Qt::blue));
    button.setPlainLabel("");
    // Clearing the plain label while a face is shown leaves the grab identical, because the label
    // did not show in the first place.
    EXPECT_EQ(button.grab().toImage(), shot);
}

// Unlike the press-action button, clicked is emitted only when the button is released.
TEST(HoverButton, ClickComesOnRelease) {
    HoverButton button;
    button.resize(40, 20);
    button.show();
    QSignalSpy clicks(&button, &QPushButton::clicked);
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 0);
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
}

TEST(HexEdit, TakesHexDigitsOnly) {
    HexEdit edit;
    edit.show();
    // Of "g1F z-aB", the g, the spaces, z and the hyphen are dropped, leaving 1, F, a and B in
    // their typed case.
    QTest::keyClicks(&edit, "g1F z-aB");
    EXPECT_EQ(edit.text(), QStringLiteral("1FaB"));
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), QStringLiteral("1Fa"));
}

TEST(HexEdit, PastedTextOutsideHexIsRefused) {
    HexEdit edit;
    // The insert is refused as a whole: not even the leading "12" is kept.
    edit.insert(QStringLiteral("12xy"));
    EXPECT_EQ(edit.text(), QString());
    // With upper case set, typed lower-case digits are stored upper case.
    edit.setUpperCase(true);
    QTest::keyClicks(&edit, "ab");
    EXPECT_EQ(edit.text(), QStringLiteral("AB"));
}

// A window whose background is a fine pattern, so any leftover text pixel differs.
class PatternedWindow : public QWidget {
  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Alternating one-pixel rows of yellow and dark cyan mean that any stale glyph pixel
        // differs from the pattern.
        for (int y = 0; y < height(); y += 2) painter.fillRect(0, y, width(), 1, Qt::yellow);
        for (int y = 1; y < height(); y += 2) painter.fillRect(0, y, width(), 1, Qt::darkCyan);
    }
};

QImage screenShot(QWidget& window) {
    // Pending paint events are handled first, so the screen grab shows the latest repaint.
    QCoreApplication::processEvents();
    // The grab reads the screen, not the widget, so it includes whatever the label failed to
    // repaint over.
    return window.screen()->grabWindow(window.winId()).toImage();
}

TEST(TransparentLabel, ShorterTextLeavesNothingOfTheLongerOne) {
    const auto build = [](PatternedWindow& window, const QString& text) {
        window.setFixedSize(300, 40);
        auto* label = new TransparentLabel(&window);
        label->setGeometry(5, 5, 290, 30);
        label->setTextColor(Qt::red);
        label->setText(text);
        window.show();
        return label;
    };
    PatternedWindow changed;
    TransparentLabel* label = build(changed, QStringLiteral("A much longer text than that"));
    const QImage before = screenShot(changed);
    label->setText(QStringLiteral("Short"));
    const QImage after = screenShot(changed);

    PatternedWindow fresh;
    build(fresh, QStringLiteral("Short"));
    const QImage expected = screenShot(fresh);

    ASSERT_FALSE(after.isNull());
    // The long and short texts must differ on screen, otherwise the equality below would prove
    // nothing.
    EXPECT_NE(before, after);
    // After shrinking, the window must match a fresh window that only ever showed the short text,
    // pixel for pixel.
    EXPECT_EQ(after, expected);
}

TEST(TransparentLabel, TextTooLongForOneLineWrapsOntoTheNext) {
    QWidget window;
    window.setFixedSize(120, 80);
    auto* label = new TransparentLabel(&window);
    label->setGeometry(0, 0, 120, 80);
    label->setTextColor(Qt::red);
    label->setText(QStringLiteral("Updating the firmware, keep the gadget plugged in"));
    window.show();
    const QImage shot = screenShot(window);
    // A row counts when any pixel in it is reddish, meaning its red exceeds its green by more than
    // 60.
    const auto redRows = [&shot] {
        int rows = 0;
        for (int y = 0; y < shot.height(); ++y) {
            bool red = false;
            for (int x = 0; x < shot.width() && !red; ++x)
                red = shot.pixelColor(x, y).red() > shot.pixelColor(x, y).green() + 60;
            rows += red ? 1 : 0;
        }
        return rows;
    };
    const int lineHeight = label->fontMetrics().height();
    // One line of text covers fewer rows than its height.
    EXPECT_GT(redRows(), lineHeight);
}

}  // namespace
}  // namespace kzisp
