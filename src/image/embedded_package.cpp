/*
 * Converts between UTF-8 strings and the little-endian UTF-16 text of resources. It also assembles
 * an EmbeddedPackage from a resource store: chip name, a firmware image checked against that
 * chip's size limit, security level, password, VID, PID and an optional settings archive. Absent
 * text resources fall back to the package defaults. An image whose chip is unknown or whose size
 * is over the limit stops loading with a refusal.
 */
#include "image/embedded_package.h"

#include <algorithm>
#include <array>

#include "catalogue/chip_catalogue.h"

namespace kzisp {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t c) {
    const auto put = [&out](uint32_t v) { out.push_back(static_cast<char>(v)); };
    // UTF-8 uses one byte below 0x80, two below 0x800, three below 0x10000 and four above; U+00E9
    // becomes C3 A9.
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        put(0xC0 | (c >> 6));
        put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        put(0xE0 | (c >> 12));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    } else {
        put(0xF0 | (c >> 18));
        put(0x80 | ((c >> 12) & 0x3F));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    }
}

bool isHigh(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLow(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// The code units a zeroed 520-byte buffer would hold: up to the first zero, at most 259.
std::vector<char16_t> resourceUnits(std::span<const uint8_t> bytes) {
    std::vector<char16_t> units;
    // The loop may read one unit past the limit, so the check below can see whether a pair
    // straddles it. An odd final byte is read with a zero high byte.
    for (std::size_t i = 0; i < bytes.size() && units.size() <= kResourceTextLimit; i += 2) {
        const uint8_t high = i + 1 < bytes.size() ? bytes[i + 1] : 0;
        const auto unit = static_cast<char16_t>(bytes[i] | (high << 8));
        if (unit == 0) break;
        units.push_back(unit);
    }
    if (units.size() > kResourceTextLimit) {
        // A pair cut in half by the limit would decode to a replacement character.
        const bool splitsPair = isHigh(units[kResourceTextLimit - 1]) && isLow(units.back());
        units.resize(kResourceTextLimit - (splitsPair ? 1 : 0));
    }
    return units;
}

// One code point from UTF-8 at `i`, advancing it; malformed input gives U+FFFD.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<uint8_t>(s[i++]);
    if (b0 < 0x80) return b0;
    // Bytes 0x80 to 0xC1 are continuation bytes or overlong leads and give -1. Four-byte leads
    // stop at 0xF4, because a higher one would exceed U+10FFFF.
    const int extra = b0 >= 0xF0 && b0 < 0xF5 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC2 ? 1 : -1;
    if (extra < 0 || b0 >= 0xF5) return kReplacement;
    char32_t c = b0 & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        // A missing or wrong continuation byte is not consumed, so the next call starts from it.
        if (i >= s.size() || (static_cast<uint8_t>(s[i]) & 0xC0) != 0x80) return kReplacement;
        c = (c << 6) | (static_cast<uint8_t>(s[i++]) & 0x3F);
    }
    // Rejects overlong forms, values past U+10FFFF and surrogates. E0 80 80 decodes to 0, which
    // fails the 0x800 minimum.
    const char32_t minimum = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
    return c;
}

std::string readText(const ResourceStore& resources, uint32_t id) {
    const auto bytes = resources.find(id);
    return bytes ? decodeResourceText(*bytes) : std::string();
}

std::string textOr(const ResourceStore& resources, uint32_t id, std::string_view fallback) {
    std::string text = readText(resources, id);
    // An absent resource and one that decodes to an empty string both give the fallback.
    return text.empty() ? std::string(fallback) : text;
}

}  // namespace

std::size_t embeddedImageLimit(const ChipRecord& record) {
    // The buffer bounds every limit, whatever the table says.
    return std::min<std::size_t>(record.embeddedImageLimit, kFirmwareImageSize);
}

std::string decodeResourceText(std::span<const uint8_t> bytes) {
    const std::vector<char16_t> units = resourceUnits(bytes);
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (isHigh(u) && i + 1 < units.size() && isLow(units[i + 1])) {
            // D83D DE00 combines to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            appendUtf8(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (units[++i] - 0xDC00));
        } else {
            // A lone high or low surrogate becomes U+FFFD.
            appendUtf8(out, isHigh(u) || isLow(u) ? kReplacement : char32_t{u});
        }
    }
    return out;
}

std::vector<uint8_t> encodeResourceText(std::string_view text) {
    std::vector<uint8_t> out;
    const auto unit = [&out](uint32_t u) {
        out.push_back(static_cast<uint8_t>(u));
        out.push_back(static_cast<uint8_t>(u >> 8));
    };
    // No terminating zero unit is written, and malformed UTF-8 arrives as U+FFFD through
    // nextCodePoint.
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = nextCodePoint(text, i);
        if (c < 0x10000) {
            unit(c);
        } else {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

EmbeddedPackage loadEmbeddedPackage(const ResourceStore& resources, FirmwareImage& image) {
    EmbeddedPackage package;
    package.chipName = readText(resources, kResourceChipName);
    uint32_t index = 0;
    // index is used only when findChipName succeeds; otherwise chipIndex stays empty.
    if (findChipName(package.chipName, index)) package.chipIndex = index;

    if (const auto firmware = resources.find(kResourceImage)) {
        // Without a known chip there is no limit to trust: refuse.
        if (!package.chipIndex) {
            package.refusal = EmbeddedRefusal::UnknownChip;
            // Returning here leaves password, VID, PID, settings and embeddedMode at their
            // defaults.
            return package;
        }
        // embeddedImageLimit never exceeds kFirmwareImageSize, so the copy below stays inside
        // image.data.
        if (firmware->size() > embeddedImageLimit(kChipRecords.at(index))) {
            package.refusal = EmbeddedRefusal::ImageTooLarge;
            return package;
        }
        // The image is written only after both checks pass; after a refusal it is left as the
        // caller passed it.
        std::copy(firmware->begin(), firmware->end(), image.data.begin());
        package.imageSize = firmware->size();
    }
    // Only the first byte of the security resource is used, and an empty resource leaves the
    // default.
    if (const auto security = resources.find(kResourceSecurity); security && !security->empty())
        package.codeSecurityLevel = (*security)[0];
    package.password = textOr(resources, kResourcePassword, kDefaultPackagePassword);
    package.vid = textOr(resources, kResourceVid, kDefaultPackageVid);
    package.pid = textOr(resources, kResourcePid, kDefaultPackagePid);
    if (const auto zip = resources.find(kResourceSettings))
        package.settingsZip.emplace(zip->begin(), zip->end());
    package.embeddedMode = true;
    return package;
}

}  // namespace kzisp
