// How the device checks differ, as data: which command set reads the version, which image
// versions pass, and the few extra steps some chips need.
#pragma once

#include "catalogue/chip_catalogue.h"
#include "engine/sequences.h"

namespace kzisp {

enum class VersionRead {
    FirstSet,   // Get Firmware Version (0x01)
    SecondSet,  // Enter ISP Mode, then the second set's Get Firmware Version (0x21)
};

enum class VersionRule {
    Equal,         // all four bytes
    EqualOrBlank,  // equal, or a revision-0 chip and an image whose bytes 0..2 are zero
    Prefix,        // the family and chip bytes only
};

struct VersionCheckSpec {
    VersionRead read;
    VersionRule rule;
    bool versionAtByteAddress;   // the layout's version address counts bytes, not words
    bool progressFirst;          // the progress bar goes to 0 before anything else
    bool refusesForeignPid7509;  // PID 0x7509 under another vendor's ID is refused at once
};

// The spec of a check that compares the image's version; null for SecurityGroup and for a
// value outside DeviceCheck.
const VersionCheckSpec* VersionCheckOf(DeviceCheck kind);

// The function that runs `sequence`; null for None and for a value outside the enumeration.
SequenceFn SequenceFunction(ProgrammingSequence sequence);

}  // namespace kzisp
