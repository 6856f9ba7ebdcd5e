// Writes the example settings package: the folder tree settings/Settings/ (UISettings.ini
// in UTF-16LE with CRLF, the six skin bitmaps drawn here, a special device whose firmware
// is the example HEX file) and the same tree as the stored zip archive settings.zip.
// Run: make_settings_example EXAMPLE_HEX OUTPUT_FOLDER   (e.g. examples/kzr3011x.hex examples)
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "bytes/little_endian.h"
#include "stored_zip_writer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using kzisp::tools::StoredZipEntry;

// No ISPWarningMSG2: the window places its line over the message line, so a skin that
// uses it must leave room for it in its own artwork.
constexpr const char* kSettingsIni =
    "[UISettings]\n"
    "ISPTitle=Example Gadget Firmware Update\n"
    "ISPStartMSG=Updating the firmware. Keep the gadget plugged in...\n"
    "ISPSuccessMSG=The firmware was updated.\n"
    "ISPFailMSG=The update failed. Plug the gadget in again and retry.\n"
    "ISPMSGFontColorR=215\n"
    "ISPMSGFontColorG=215\n"
    "ISPMSGFontColorB=215\n"
    "ISPMSGFontColorSize=20\n"
    "ISPWarningMSG=Do not unplug the gadget during the update.\n"
    "ISPFWUpdatedMsg=The gadget already has the current firmware.\n"
    "ISPProgramText=Press Start to update the firmware.\n"
    "DeviceConnectText=Gadget found. Press Start.\n"
    "DeviceDisconnectText=Plug in the gadget.\n"
    "ProgramOneTime=1\n"
    "CloseSetting=1\n"
    "CurVersion=0x0109\n"
    "CheckDeviceCmd=AA55A55AFF0033CC\n"
    "CheckBootLoaderID=1\n"
    "DeviceChangeCheck=1\n"
    "ShowMessageBox=0\n"
    "\n"
    "[SpecialPID]\n"
    "Count=1\n"
    "\n"
    "[SpecialPID0]\n"
    "VID=0x5E1B\n"
    "PID=0x4600\n"
    "ChipName=KZR3011x\n"
    "FWName=kzr3011x.hex\n"
    "FWType=HEX\n"
    "CodeSecurity=0\n";

// UTF-16LE with a byte-order mark and CRLF line ends, as the package's INI files are.
Bytes utf16Crlf(const std::string& ascii) {
    // FF FE is the UTF-16LE byte-order mark. Each ASCII byte becomes itself followed by a zero
    // byte, so the input must be plain ASCII.
    Bytes out{0xFF, 0xFE};
    for (char c : ascii) {
        // A CR unit is put before each LF. For example, "a\n" becomes FF FE 61 00 0D 00 0A 00.
        if (c == '\n') out.insert(out.end(), {'\r', 0});
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(0);
    }
    return out;
}

struct Rgb {
    uint8_t r, g, b;
};
constexpr Rgb kMagenta{255, 0, 255};  // the transparent colour of the button faces
constexpr Rgb kWhite{255, 255, 255};

// Pixels are stored row by row from the top, with pixel (x, y) at y * width + x. set ignores
// points off the canvas, so shapes can be drawn past the edges. at does not check its coordinates,
// so callers pass only points on the canvas.
struct Canvas {
    int width;
    int height;
    std::vector<Rgb> pixels;
    Canvas(int w, int h, Rgb fill) : width(w), height(h), pixels(std::size_t(w * h), fill) {}
    void set(int x, int y, Rgb c) {
        if (x >= 0 && y >= 0 && x < width && y < height) pixels[std::size_t(y * width + x)] = c;
    }
    Rgb at(int x, int y) const { return pixels[std::size_t(y * width + x)]; }
};

// A rectangle with rounded corners and a one-pixel border.
void roundedBox(Canvas& c, int radius, Rgb fill, Rgb border) {
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            // dx and dy measure how far a pixel lies outside the inner rectangle inset by radius
            // on each side, and they are zero inside it. With width 120 and radius 10: x = 3 gives
            // dx = 7, x = 60 gives 0, and x = 117 gives 117 − 109 = 8.
            const int dx = std::max({radius - x, x - (c.width - 1 - radius), 0});
            const int dy = std::max({radius - y, y - (c.height - 1 - radius), 0});
            const int d2 = dx * dx + dy * dy;
            // Pixels beyond the corner arc are left untouched, so the canvas's fill colour shows
            // in the rounded-off corners.
            if (d2 > radius * radius) continue;
            // A pixel is border if it lies on the outer frame or in the one-pixel ring between
            // radius − 1 and radius of a corner arc.
            const bool edge = x == 0 || y == 0 || x == c.width - 1 || y == c.height - 1 ||
                              d2 > (radius - 1) * (radius - 1);
            c.set(x, y, edge ? border : fill);
        }
    }
}

// Two diagonals, each three pixels wide, are drawn over a square of side height centred
// horizontally, skipping margin rows at the top and bottom. For the 24×24 close face with margin
// 6, rows 6 to 17 get x0 = i and x1 = 23 − i.
void cross(Canvas& c, int margin, Rgb colour) {
    for (int i = margin; i < c.height - margin; ++i) {
        const int x0 = c.width / 2 - c.height / 2 + i;
        const int x1 = c.width / 2 + c.height / 2 - 1 - i;
        for (int t = -1; t <= 1; ++t) {
            c.set(x0 + t, i, colour);
            c.set(x1 + t, i, colour);
        }
    }
}

// The triangle's rows run from −h/2 to h/2 around the vertical centre, and each row shortens by
// |y|, so it points right. For a 40-pixel button, h = 20, and the middle row spans columns 55 to
// 65.
void playTriangle(Canvas& c, Rgb colour) {
    const int h = c.height / 2;
    for (int y = -h / 2; y <= h / 2; ++y)
        for (int x = 0; x <= h / 2 - std::abs(y); ++x)
            c.set(c.width / 2 - h / 4 + x, c.height / 2 + y, colour);
}

// 54 bytes are the 14-byte file header plus the 40-byte info header, and the palette follows at 4
// bytes per entry. The buffer starts zeroed, so the fields not stored, such as compression, stay
// 0, which means uncompressed.
Bytes bmpHeaders(const Canvas& c, uint16_t bits, uint32_t paletteSize, uint32_t rowBytes) {
    const uint32_t dataOffset = 54 + 4 * paletteSize;
    const uint32_t imageSize = rowBytes * uint32_t(c.height);
    Bytes out(dataOffset);
    out[0] = 'B';
    out[1] = 'M';
    kzisp::storeLe32(out, 2, dataOffset + imageSize);
    kzisp::storeLe32(out, 10, dataOffset);
    kzisp::storeLe32(out, 14, 40);
    kzisp::storeLe32(out, 18, uint32_t(c.width));
    kzisp::storeLe32(out, 22, uint32_t(c.height));  // positive: rows bottom-up
    kzisp::storeLe16(out, 26, 1);
    kzisp::storeLe16(out, 28, bits);
    kzisp::storeLe32(out, 34, imageSize);
    kzisp::storeLe32(out, 38, 2835);  // 72 dpi
    kzisp::storeLe32(out, 42, 2835);
    kzisp::storeLe32(out, 46, paletteSize);
    return out;
}

Bytes bmp24(const Canvas& c) {
    // Rows are padded to a multiple of 4 bytes: 24 pixels take 72 bytes, 80 take 240, and 120 take
    // 360.
    const uint32_t rowBytes = (uint32_t(c.width) * 3 + 3) & ~3u;
    Bytes out = bmpHeaders(c, 24, 0, rowBytes);
    // Rows go out from the bottom up, as the positive height in the header requires. Within each
    // pixel the order is blue, green, red.
    for (int y = c.height - 1; y >= 0; --y) {
        const std::size_t row = out.size();
        for (int x = 0; x < c.width; ++x)
            out.insert(out.end(), {c.at(x, y).b, c.at(x, y).g, c.at(x, y).r});
        // The padding bytes at the end of each row are zeros.
        out.resize(row + rowBytes, 0);
    }
    return out;
}

// The background is large and flat, so an 8-bit palette keeps it at a third of the size.
Bytes backgroundBmp() {
    // Palette entries are stored as a little-endian word, so their bytes are blue, green, red, 0.
    // That gives blue = shade, green = shade/2 and red = shade/3. For entry 15, shade is 130,
    // giving B 130, G 65, R 43.
    constexpr int kBands = 16;
    // The canvas supplies only the size here; the pixels are written straight as palette indices.
    Canvas c(533, 293, kWhite);
    // Each 533-byte row is padded to 536.
    const uint32_t rowBytes = (533 + 3) & ~3u;
    Bytes out = bmpHeaders(c, 8, kBands, rowBytes);
    for (int i = 0; i < kBands; ++i) {
        const auto shade = uint8_t(40 + 6 * i);
        kzisp::storeLe32(out, std::size_t(54 + 4 * i),
                         uint32_t(shade / 3) << 16 | uint32_t(shade / 2) << 8 | shade);
    }
    for (int y = c.height - 1; y >= 0; --y) {
        const std::size_t row = out.size();
        // band = y * 16 / 293, so the bands step from entry 0 at the top to entry 15 from row 275
        // down. Row 60, which would be band 3, is drawn in entry 15 as a single light line.
        const int band = y * kBands / c.height;
        for (int x = 0; x < c.width; ++x) out.push_back(uint8_t(y == 60 ? kBands - 1 : band));
        out.resize(row + rowBytes, 0);
    }
    return out;
}

// The magenta background shows only in the rounded corners. The corner radius and the cross margin
// are both h/4, which is 10 for a 40-pixel button. The start face carries the triangle and the
// other face carries the cross.
Bytes buttonBmp(int w, int h, Rgb fill, bool startFace) {
    Canvas c(w, h, kMagenta);
    roundedBox(c, h / 4, fill, Rgb{30, 30, 30});
    if (startFace)
        playTriangle(c, kWhite);
    else
        cross(c, h / 4, kWhite);
    return bmp24(c);
}

// Radius 11 on a 24-pixel square makes the face nearly round. A border the same colour as the fill
// leaves no visible outline.
Bytes closeBmp(Rgb fill) {
    Canvas c(24, 24, kMagenta);
    roundedBox(c, 11, fill, fill);
    cross(c, 6, kWhite);
    return bmp24(c);
}

// This returns false only when the file cannot be opened. An empty file gives empty bytes.
bool readFile(const fs::path& path, Bytes& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "Usage: make_settings_example EXAMPLE_HEX OUTPUT_FOLDER\n";
        return 2;
    }
    Bytes firmware;
    if (!readFile(argv[1], firmware)) {
        std::cerr << "Cannot read " << argv[1] << '\n';
        return 1;
    }
    // A fixed time stamp means the same inputs always give the same archive bytes.
    const uint32_t stamp = kzisp::tools::dosDateTime(2024, 1, 2, 3, 4, 6);
    // Names ending in '/' are folders with no data. Each folder is listed before its contents, so
    // the tree loop below creates parents before writing files into them.
    const std::vector<StoredZipEntry> entries{
        {"Settings/", {}, stamp, {}, {}},
        {"Settings/UISettings.ini", utf16Crlf(kSettingsIni), stamp, {}, {}},
        {"Settings/Image/", {}, stamp, {}, {}},
        {"Settings/Image/Background.bmp", backgroundBmp(), stamp, {}, {}},
        {"Settings/Image/Start.bmp", buttonBmp(120, 40, Rgb{40, 150, 60}, true), stamp, {}, {}},
        {"Settings/Image/Start_d.bmp", buttonBmp(120, 40, Rgb{140, 140, 140}, true), stamp, {}, {}},
        {"Settings/Image/Exit_btn.bmp", buttonBmp(80, 28, Rgb{170, 40, 40}, false), stamp, {}, {}},
        {"Settings/Image/Exit.bmp", closeBmp(Rgb{60, 60, 60}), stamp, {}, {}},
        {"Settings/Image/Exit_mo.bmp", closeBmp(Rgb{200, 30, 30}), stamp, {}, {}},
        {"Settings/FWFiles/", {}, stamp, {}, {}},
        {"Settings/FWFiles/kzr3011x.hex", firmware, stamp, {}, {}},
    };
    // The tree lands under OUTPUT_FOLDER/settings, so the paths become settings/Settings/….
    const fs::path tree = fs::path(argv[2]) / "settings";
    std::error_code ec;
    for (const StoredZipEntry& e : entries) {
        const fs::path target = tree / e.name;
        // create_directories returns false for a folder that already exists but leaves ec clear.
        // Testing !ec therefore lets the tool run again over an existing tree.
        const bool ok = e.name.back() == '/' ? (fs::create_directories(target, ec), !ec)
                                             : writeFile(target, e.data);
        if (!ok) {
            std::cerr << "Cannot write " << target << '\n';
            return 1;
        }
    }
    // The archive is built from the same entries, so it holds the same bytes as the tree written
    // above.
    if (!writeFile(fs::path(argv[2]) / "settings.zip", kzisp::tools::writeStoredZip(entries))) {
        std::cerr << "Cannot write settings.zip\n";
        return 1;
    }
    return 0;
}
