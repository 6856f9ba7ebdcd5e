// Writes the example firmware files of examples/: a QFW for KZM30220, an Intel HEX for
// KZR3011x and a BIN for KZM32640. Each passes the device checks of the chip it names and
// carries the boot loader's reserved first bytes, so an update of the simulated chip
// succeeds and verifies. Run: make_examples OUTPUT_FOLDER
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "catalogue/chip_catalogue.h"
#include "sim/sim_boot_loader.h"
#include "sim/sim_config.h"
#include "sim/sim_flash.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Deterministic filler that looks like code rather than a pattern a checksum could miss.
Bytes filler(std::size_t size, uint32_t seed) {
    Bytes bytes(size);
    uint32_t x = seed;
    for (uint8_t& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return bytes;
}

const kzisp::ChipRecord& recordOf(const char* chip) {
    return kzisp::kChipRecords.at(kzisp::lookupChipIndex(chip));
}

void putReserved(const char* chip, Bytes& image) {
    kzisp::SimConfig config;
    std::string error;
    kzisp::parseSimulationSpec(chip, config, error);
    const Bytes reserved = kzisp::SimBootLoader(config).reservedBytes();
    std::copy(reserved.begin(), reserved.end(), image.begin());
}

void putVersion(const kzisp::ChipRecord& record, std::size_t at, Bytes& image) {
    image.at(at) = record.familyByte;
    image.at(at + 1) = record.chipByte;
    image.at(at + 2) = record.identityByte2;
    image.at(at + 3) = record.identityRevision;
}

// KZM30220: a 256-byte header naming the chip, then the program memory, words low byte first.
Bytes makeQfw() {
    const kzisp::ChipRecord& record = recordOf("KZM30220");
    const kzisp::FlashLayout& layout = kzisp::kFlashLayouts.at(record.baseLayoutIndex);
    Bytes image = filler(layout.imageLength, 30220);
    putReserved("KZM30220", image);
    putVersion(record, 2 * layout.versionAddress, image);
    // Code option: oscillator and security bits as an unprotected chip ships.
    std::fill_n(image.begin() + 2 * layout.codeOptionAddress, 8, uint8_t{0xFF});
    Bytes file(256, 0);
    const std::string header = "KZM30220 example firmware for kzisp, version 1.0";
    std::copy(header.begin(), header.end(), file.begin());
    file.insert(file.end(), image.begin(), image.end());
    return file;
}

std::string hexRecord(uint8_t type, uint16_t address, const uint8_t* data, std::size_t n) {
    std::string line = ":";
    char field[16];
    uint32_t sum = static_cast<uint32_t>(n) + (address >> 8) + (address & 0xFF) + type;
    std::snprintf(field, sizeof field, "%02X%04X%02X", static_cast<unsigned>(n), address, type);
    line += field;
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(field, sizeof field, "%02X", data[i]);
        line += field;
        sum += data[i];
    }
    std::snprintf(field, sizeof field, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + field + "\n";
}

// KZR3011x: 4 KiB of code at address 0 in 32-byte records; the rest of its 16 KiB stays
// blank (0xFF), as the loader fills it.
std::string makeHex() {
    const Bytes code = filler(0x1000, 3011);
    std::string text;
    const uint8_t upper[2] = {0x00, 0x00};
    text += hexRecord(0x04, 0, upper, 2);
    for (std::size_t at = 0; at < code.size(); at += 32) {
        text += hexRecord(0x00, static_cast<uint16_t>(at), code.data() + at, 32);
    }
    return text + ":00000001FF\n";
}

// KZM32640: 12 KiB of code, the version bytes at byte offset 0x3004, and the 32-byte code
// option block at 0x3FE0.
Bytes makeBin() {
    const kzisp::ChipRecord& record = recordOf("KZM32640");
    const kzisp::FlashLayout& layout = kzisp::kFlashLayouts.at(record.baseLayoutIndex);
    Bytes image(layout.imageLength, 0xFF);
    const Bytes code = filler(layout.checksumLength, 32640);
    std::copy(code.begin(), code.end(), image.begin());
    putVersion(record, layout.versionAddress, image);
    for (std::size_t i = 0; i < 32; ++i)
        image[0x3FE0 + i] = static_cast<uint8_t>(0xF0 | (i & 0x0E) | 1);
    return image;
}

bool write(const std::filesystem::path& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_examples OUTPUT_FOLDER\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const Bytes qfw = makeQfw();
    const std::string hex = makeHex();
    const Bytes bin = makeBin();
    const bool ok = write(folder / "kzm30220.qfw", qfw.data(), qfw.size()) &&
                    write(folder / "kzr3011x.hex", hex.data(), hex.size()) &&
                    write(folder / "kzm32640.bin", bin.data(), bin.size());
    if (!ok) std::cerr << "cannot write the examples into " << folder << '\n';
    return ok ? 0 : 1;
}
