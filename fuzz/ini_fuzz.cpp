// Private-profile files, UTF-16LE (with its byte-order mark) or 8-bit, read and then
// written back. Input: a selector byte, a value length L, L value bytes, then the file.
// The write must read back as the value written and leave every other key as it was.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "settings/ini_file.h"

namespace {

using namespace kzisp;

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kNames{{
    {"Rolling Code", "Count"},
    {"Setting", "VID"},
    {"Rolling Code", "Step"},
    {"New Section", "New Key"},
}};

// Printable ASCII and tabs: text a write must give back exactly.
std::string valueFrom(std::string_view bytes) {
    std::string value;
    for (const char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        value += b % 16 == 9 ? '\t' : static_cast<char>(' ' + b % 95);
    }
    return value.substr(0, kProfileValueLimit);
}

struct Snapshot {
    std::string section;
    std::string key;
    std::string value;
};

std::vector<Snapshot> everyKey(const IniFile& file) {
    std::vector<Snapshot> all;
    for (const std::string& section : file.sections()) {
        for (const std::string& key : file.keys(section)) {
            all.push_back({section, key, file.readString(section, key)});
            (void)file.readInt(section, key);
            (void)parseNumberText(all.back().value);
        }
    }
    return all;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    KZISP_FUZZ_CHECK(out.good());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t selector = data[0];
    const std::size_t valueLength = std::min<std::size_t>(data[1], size - 2);
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::string value = valueFrom(rest.substr(0, valueLength));
    const std::string_view fileBytes = rest.substr(valueLength);

    const IniFile before = IniFile::parse(fileBytes);
    const std::vector<Snapshot> keys = everyKey(before);

    // Half the time a key the file already has, so replacing in place is exercised too.
    std::string section(kNames[selector % kNames.size()].first);
    std::string key(kNames[selector % kNames.size()].second);
    if ((selector & 0x80) != 0 && !keys.empty()) {
        section = keys[(selector >> 2) % keys.size()].section;
        key = keys[(selector >> 2) % keys.size()].key;
    }

    static const fuzz::ScratchFolder folder;
    const std::filesystem::path path = folder.path() / "profile.ini";
    writeFile(path, fileBytes);
    std::string error;
    if (!writeProfileString(path, section, key, value, error)) {
        KZISP_FUZZ_CHECK(!error.empty());
        return 0;
    }
    const IniFile after = IniFile::load(path);
    KZISP_FUZZ_CHECK(after.encoding() == before.encoding() || fileBytes.empty());
    KZISP_FUZZ_CHECK(after.readString(section, key) == value);
    for (const Snapshot& old : keys) {
        if (sameName(old.section, section) && sameName(old.key, key)) continue;
        KZISP_FUZZ_CHECK(after.readString(old.section, old.key) == old.value);
    }
    return 0;
}
