// How the device checks differ, as data: which image versions pass, and the few extra steps
// some chips need. The chip's own command set reads the version.
#pragma once

#include "catalogue/chip_catalogue.h"
#include "engine/sequences.h"

namespace kzisp {

enum class VersionRule {
    Equal,         // all four bytes
    EqualOrBlank,  // equal, or a revision-0 chip and an image whose bytes 0..2 are zero
    Prefix,        // the family and chip bytes only
};

struct VersionCheckSpec {
    VersionRule rule;
    bool versionAtByteAddress;   // the layout's version address counts bytes, not words
    bool progressFirst;          // the progress bar goes to 0 before anything else
    bool refusesForeignPid7509;  // PID 0x7509 under another vendor's ID is refused at once
};

// How a check that compares the image's version; null for SecurityGroup and for a
// value outside DeviceCheck.
const VersionCheckSpec* versionCheckOf(DeviceCheck kind);

// The function that runs `sequence`; null for None and for a value outside the enumeration.
SequenceFn sequenceFunction(ProgrammingSequence sequence);

}  // namespace kzisp
