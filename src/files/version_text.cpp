/*
 * Formats the program's version as "Version major.minor.patch.build", taking the numbers from
 * macros the build defines, each of which defaults to 0.
 */
#include "files/version_text.h"

#include <cstdio>

// The build passes the project version in; a build without it still says something sane.
#ifndef KZISP_VERSION_MAJOR
#define KZISP_VERSION_MAJOR 0
#endif
#ifndef KZISP_VERSION_MINOR
#define KZISP_VERSION_MINOR 0
#endif
#ifndef KZISP_VERSION_PATCH
#define KZISP_VERSION_PATCH 0
#endif
#ifndef KZISP_VERSION_BUILD
#define KZISP_VERSION_BUILD 0
#endif

namespace kzisp {

std::string formatVersionText(const FileVersion& version) {
    char text[48];
    std::snprintf(text, sizeof text, "Version %u.%u.%u.%u", unsigned{version.major},
                  unsigned{version.minor}, unsigned{version.patch}, unsigned{version.build});
    return text;
}

FileVersion programVersion() {
    return FileVersion{KZISP_VERSION_MAJOR, KZISP_VERSION_MINOR, KZISP_VERSION_PATCH,
                       KZISP_VERSION_BUILD};
}

std::string programVersionText() {
    return formatVersionText(programVersion());
}

}  // namespace kzisp
