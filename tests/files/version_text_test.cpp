/*
 * Checks that version text is "Version " followed by four dotted fields, and that the program's
 * own text is KZISP_PROJECT_VERSION padded with ".0" to four fields.
 */
#include "files/version_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kzisp {
namespace {

TEST(VersionText, FormatsEveryFieldInOrder) {
    EXPECT_EQ(formatVersionText({1, 2, 3, 4}), "Version 1.2.3.4");
    EXPECT_EQ(formatVersionText({}), "Version 0.0.0.0");
    EXPECT_EQ(formatVersionText({65535, 65535, 65535, 65535}), "Version 65535.65535.65535.65535");
}

TEST(VersionText, ProgramVersionIsTheProjectVersionWithBuildZero) {
    const FileVersion version = programVersion();
    EXPECT_EQ(programVersionText(), formatVersionText(version));
    // The project version names three or four numbers; a missing build number shows as 0.
    std::string expected = std::string("Version ") + KZISP_PROJECT_VERSION;
    const auto dots = std::count(expected.begin(), expected.end(), '.');
    for (auto i = dots; i < 3; ++i) expected += ".0";
    EXPECT_EQ(programVersionText(), expected);
    EXPECT_EQ(version.build, dots == 3 ? version.build : 0);
}

}  // namespace
}  // namespace kzisp
