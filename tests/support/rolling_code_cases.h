// Rolling-code files that give no serial, as a production engineer writes them by hand,
// for the KZR3011x (family 1, 16 KiB) and the example firmware examples/kzr3011x.hex, whose
// image is blank (FF) at 0x1000. The window's controller and the command line run the
// same rows: each must be refused before anything is programmed, naming the key.
#pragma once

#include <string>
#include <vector>

namespace kzisp::test {

struct RollingCodeCase {
    const char* what;
    std::string ini;
    const char* named;  // the key the refusal names ("[Rolling Code]" for a missing section)
};

// A sound file: two 32-bit words at 0x1000, serials 10, 11, ...
inline std::string soundRollingIni(const std::string& replace = "", const std::string& with = "") {
    std::string ini =
        "[Rolling Code]\r\nAddress=0x1000\r\nWord_Length=2\r\nCount=0000000000000010\r\n"
        "Step=0000000000000001\r\n";
    if (!replace.empty()) {
        const std::size_t at = ini.find(replace);
        const std::size_t end = ini.find("\r\n", at) + 2;
        ini.replace(at, end - at, with);
    }
    return ini;
}

inline std::vector<RollingCodeCase> refusedRollingCodeCases() {
    return {
        {"no Step", soundRollingIni("Step=", ""), "Step"},
        {"a zero Step", soundRollingIni("Step=", "Step=0000000000000000\r\n"), "Step"},
        {"Step -1 in 64 bits", soundRollingIni("Step=", "Step=FFFFFFFFFFFFFFFF\r\n"), "Step"},
        {"Step -1 written with a sign", soundRollingIni("Step=", "Step=-1\r\n"), "Step"},
        {"a Step of 17 digits", soundRollingIni("Step=", "Step=00000000000000001\r\n"), "Step"},
        {"no Count", soundRollingIni("Count=", ""), "Count"},
        {"an empty Count", soundRollingIni("Count=", "Count=\r\n"), "Count"},
        {"a Count that is no hexadecimal", soundRollingIni("Count=", "Count=00000000000012G4\r\n"),
         "Count"},
        {"a Count of 17 digits", soundRollingIni("Count=", "Count=10000000000000000\r\n"), "Count"},
        {"an empty file", "", "[Rolling Code]"},
        {"no [Rolling Code] section", "[Rolling]\r\nAddress=0x1000\r\nWord_Length=2\r\nCount=1\r\n",
         "[Rolling Code]"},
        {"Word_Length=0", soundRollingIni("Word_Length=", "Word_Length=0\r\n"), "Word_Length"},
        {"no Word_Length", soundRollingIni("Word_Length=", ""), "Word_Length"},
        {"a family-2 file (Byte_Length)", soundRollingIni("Word_Length=", "Byte_Length=8\r\n"),
         "Word_Length"},
        {"past the end of the 16 KiB chip", soundRollingIni("Address=", "Address=0x3FFC\r\n"),
         "Address"},
        {"outside the image", soundRollingIni("Address=", "Address=0x7FFFFFFF\r\n"), "Address"},
        {"no Address", soundRollingIni("Address=", ""), "Address"},
        {"an Address that is no number", soundRollingIni("Address=", "Address=0x10zz\r\n"),
         "Address"},
        {"on top of firmware data", soundRollingIni("Address=", "Address=0x0100\r\n"), "Address"},
    };
}

}  // namespace kzisp::test
