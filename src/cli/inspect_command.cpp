/*
 * Prints what an updater program carries: its program size, one line per resource in its embedded
 * package, then how the updater would take that package. printResource looks each id up in kKinds
 * to choose its label and how to summarise its bytes. loadEmbeddedPackage decides embedded or file
 * mode, which printOutcome explains. A program with no package still exits with kExitOk; only a
 * trailer that is neither absent nor found fails.
 */
#include "cli/inspect_command.h"

#include <array>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string_view>

#include "catalogue/chip_catalogue.h"
#include "cli/exit_codes.h"
#include "files/path_text.h"
#include "files/resource_store.h"
#include "image/embedded_package.h"

namespace kzisp::cli {

namespace {

// How a resource's bytes are summarised: as decoded text, as a byte sum, as the first byte as a
// number, or as a CRC-32.
enum class Shown { Text, Bytes, FirstByte, Zip };

struct ResourceKind {
    uint32_t id;
    const char* meaning;
    Shown shown;
};

constexpr std::array<ResourceKind, 9> kKinds{{
    {kResourceImage, "firmware image", Shown::Bytes},
    {kResourcePassword, "ISP password", Shown::Text},
    {kResourceVid, "vendor ID", Shown::Text},
    {kResourcePid, "product ID", Shown::Text},
    {kResourceChipName, "chip name", Shown::Text},
    {kResourceSettings, "settings package", Shown::Zip},
    {kResourceSecurity, "code security level", Shown::FirstByte},
    {kResourceBuildTime, "build time", Shown::Text},
    {kResourceSecondId, "second ID", Shown::Text},
}};

// A linear search of the nine known kinds; nullptr for any other id.
const ResourceKind* kindOf(uint32_t id) {
    for (const ResourceKind& k : kKinds)
        if (k.id == id) return &k;
    return nullptr;
}

std::string hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

void printResource(uint32_t id, std::span<const uint8_t> bytes, std::ostream& out) {
    const ResourceKind* kind = kindOf(id);
    char head[64];
    std::snprintf(head, sizeof head, "  %-5u %-20s %8zu bytes", id,
                  kind ? kind->meaning : "(unknown)", bytes.size());
    out << head;
    // An unknown id is shown like an image, by its byte sum.
    const Shown shown = kind ? kind->shown : Shown::Bytes;
    if (shown == Shown::Text) out << "  \"" << decodeResourceText(bytes) << '"';
    // An empty security resource prints no value rather than reading past its end.
    if (shown == Shown::FirstByte && !bytes.empty()) out << "  " << unsigned{bytes[0]};
    if (shown == Shown::Bytes) out << "  byte sum " << hex32(imageByteSum(bytes));
    if (shown == Shown::Zip) out << "  CRC-32 " << hex32(crc32Of(bytes));
    out << '\n';
}

const char* refusalText(EmbeddedRefusal refusal) {
    // Only UnknownChip gets its own text; every other refusal is reported as an oversized image.
    return refusal == EmbeddedRefusal::UnknownChip
               ? "its chip name is not a known chip, so no image size limit applies"
               : "its image is larger than the chip's family accepts";
}

void printOutcome(const EmbeddedPackage& p, std::ostream& out) {
    if (!p.embeddedMode) {
        out << "The updater ignores this package and runs in file mode: " << refusalText(p.refusal)
            << ".\n";
        return;
    }
    out << "The updater runs in embedded mode: chip \"" << p.chipName << '"';
    // chipIndex is set only for a known chip, and only then can the family's image limit be shown.
    if (p.chipIndex) {
        const ChipRecord& record = kChipRecords.at(*p.chipIndex);
        out << " (family " << record.familyNumber << ", images up to " << embeddedImageLimit(record)
            << " bytes)";
    } else {
        out << " (not a known chip)";
    }
    out << ", " << (p.imageSize ? std::to_string(*p.imageSize) + " image bytes" : "no image")
        << ", password " << p.password << ", VID " << p.vid << ", PID " << p.pid
        << ", code security level " << p.codeSecurityLevel << ", "
        << (p.settingsZip ? "with" : "without") << " settings package.\n";
}

}  // namespace

int runInspectCommand(const InspectOptions& o, CliEnvironment& env) {
    const ResourceTrailerRead read = readResourceTrailer(pathFromUtf8(o.program));
    // No package is not an error: the program is reported as plain and the command succeeds.
    if (read.status == ResourceTrailerStatus::Absent) {
        env.out << o.program << " carries no package (" << read.programSize
                << " bytes of program).\n";
        return kExitOk;
    }
    if (read.status != ResourceTrailerStatus::Found) {
        env.err << "Cannot inspect " << o.program << ": " << read.reason << ".\n";
        return kExitFailure;
    }
    env.out << o.program << ": " << read.programSize << " bytes of program, then a package of "
            << read.store.count() << " resources:\n";
    // Each id comes from the store itself, so find has a resource for it.
    for (uint32_t id : read.store.ids()) printResource(id, *read.store.find(id), env.out);
    // The load needs a buffer to fill; only its outcome is printed here.
    auto image = std::make_unique<FirmwareImage>();
    printOutcome(loadEmbeddedPackage(read.store, *image), env.out);
    return kExitOk;
}

}  // namespace kzisp::cli
