// The Load File and Set Rolling Code icons: the asked size, a transparent corner, and the
// picture's own colour where it must be, at the sizes a button uses.
#include "ui/controls/button_icons.h"

#include <gtest/gtest.h>

#include <QColor>

namespace kzisp::test {
namespace {

TEST(ButtonIcons, DrawTheFolderAndTheCounterAtEverySize) {
    for (int size : {16, 20, 32}) {
        SCOPED_TRACE(size);
        const QImage folder = drawLoadFileIcon(size);
        const QImage counter = drawRollingCodeIcon(size);
        ASSERT_EQ(folder.size(), QSize(size, size));
        ASSERT_EQ(counter.size(), QSize(size, size));
        EXPECT_EQ(qAlpha(folder.pixel(size - 1, 0)), 0);
        EXPECT_EQ(qAlpha(counter.pixel(0, size - 1)), 0);
        // The folder's front is amber low in the middle; the counter's arrow green top right.
        const QColor front = QColor::fromRgba(folder.pixel(size / 2, size * 3 / 4));
        EXPECT_EQ(front.alpha(), 255);
        EXPECT_GT(front.red(), front.blue() + 100);
        const QColor arrow = QColor::fromRgba(counter.pixel(size * 29 / 32, size * 9 / 32));
        EXPECT_GT(arrow.alpha(), 200);
        EXPECT_GT(arrow.green(), arrow.red() + 60);
    }
    EXPECT_EQ(drawLoadFileIcon(0).size(), QSize(12, 12));
    EXPECT_FALSE(loadFileIcon().isNull());
    EXPECT_FALSE(rollingCodeIcon().isNull());
}

}  // namespace
}  // namespace kzisp::test
