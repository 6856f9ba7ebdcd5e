// How the twelve device routines differ, and which programming sequence each runs for a
// record and revision: the routine table as data.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/device_routines.h"
#include "engine/sequences.h"

namespace kzisp {

enum class VersionRead { Command01, Command20And21, Routine9 };
enum class VersionRule { Equal, EqualOrBlank, Prefix };

struct RoutineSpec {
    VersionRead read;
    VersionRule rule;
    bool byteOffsetVersion;  // the version address counts bytes, not program words
    bool progressFirst;      // the progress bar goes to 0 before anything else
    bool guardsVidPid;       // refuses a foreign VID with the PID 0x7509
};

// Which versions a revision entry accepts: any that passed the rule, only an exact match,
// or only the blank (version-less) image.
enum class Match { Any, Equal, Blank };

constexpr int kAnyRecord = -1;

struct RevisionEntry {
    int routine;
    int record;
    uint8_t revision;
    Match match;
    SequenceFn sequence;
};

std::span<const RoutineSpec, kDeviceRoutineCount> RoutineSpecs();
std::span<const RevisionEntry> RevisionTable();

}  // namespace kzisp
