// The program's icon: the asked size, a transparent surround, and the arrow's green in the
// middle at every size a task bar uses.
#include "app/app_icon.h"

#include <gtest/gtest.h>

#include <QColor>

namespace kzisp::test {
namespace {

TEST(AppIcon, DrawsTheChipAndArrowAtEverySize) {
    for (int size : {16, 32, 48, 256}) {
        SCOPED_TRACE(size);
        const QImage icon = drawAppIcon(size);
        ASSERT_EQ(icon.size(), QSize(size, size));
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(icon.pixel(size - 1, size - 1)), 0);
        const QColor middle = QColor::fromRgba(icon.pixel(size / 2, size / 2));
        EXPECT_EQ(middle.alpha(), 255);
        EXPECT_GT(middle.green(), middle.red() + 60);
    }
    EXPECT_EQ(drawAppIcon(0).size(), QSize(16, 16));
    EXPECT_FALSE(appIcon().isNull());
}

}  // namespace
}  // namespace kzisp::test
