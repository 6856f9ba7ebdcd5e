/*
 * Holds the device routine table as data. kRoutines gives, for each of the twelve routine numbers,
 * how the version is read, which version rule applies, and three flags. kRevisions maps a routine,
 * a record (or kAnyRecord), a revision and a match kind to the sequence to run. Several rows may
 * share a routine and differ only in record, revision or match.
 */
#include "engine/routine_table.h"

namespace kzisp {

namespace {

// The array index is the routine number; the columns are read, rule, byteOffsetVersion,
// progressFirst and guardsVidPid.
constexpr std::array<RoutineSpec, kDeviceRoutineCount> kRoutines{{
    {VersionRead::Command01, VersionRule::EqualOrBlank, false, false, false},  // 0
    {VersionRead::Command01, VersionRule::EqualOrBlank, false, false, false},  // 1
    {VersionRead::Command01, VersionRule::Equal, false, false, false},         // 2
    {VersionRead::Command01, VersionRule::EqualOrBlank, false, false, false},  // 3
    {VersionRead::Command01, VersionRule::EqualOrBlank, false, false, false},  // 4
    {VersionRead::Command01, VersionRule::Equal, false, false, false},         // 5
    {VersionRead::Command20And21, VersionRule::Equal, false, false, true},     // 6
    {VersionRead::Command01, VersionRule::EqualOrBlank, false, false, false},  // 7
    {VersionRead::Command01, VersionRule::Prefix, false, false, false},        // 8
    {VersionRead::Routine9, VersionRule::Equal, false, false, false},          // 9
    {VersionRead::Command01, VersionRule::Prefix, false, true, false},         // 10
    {VersionRead::Command01, VersionRule::Prefix, true, false, false},         // 11
}};

// Columns: routine, record number or kAnyRecord, revision, which versions the row accepts, and the
// sequence it runs.
constexpr RevisionEntry kRevisions[] = {
    {0, kAnyRecord, 0, Match::Any, RunSequenceA},
    {0, kAnyRecord, 1, Match::Equal, RunSequenceA},
    {1, kAnyRecord, 0, Match::Any, RunSequenceB},
    {1, kAnyRecord, 1, Match::Equal, RunSequenceC},
    {2, kAnyRecord, 0, Match::Any, RunSequenceA},
    {3, kAnyRecord, 0, Match::Any, RunSequenceA},
    {4, kAnyRecord, 0, Match::Equal, RunSequenceC},
    {4, kAnyRecord, 0, Match::Blank, RunSequenceB},
    {5, kAnyRecord, 0, Match::Any, RunSequenceA},
    {6, kAnyRecord, 0, Match::Any, RunSequenceG},
    {7, kAnyRecord, 0, Match::Equal, RunSequenceC},
    {7, kAnyRecord, 0, Match::Blank, RunSequenceB},
    {8, 8, 0, Match::Any, RunSequenceD},
    {8, 15, 0, Match::Any, RunSequenceE},
    {8, 8, 1, Match::Any, RunSequenceE},
    {10, kAnyRecord, 0, Match::Any, RunSequenceF},
    {11, kAnyRecord, 0, Match::Any, RunSequenceI},
};

}  // namespace

std::span<const RoutineSpec, kDeviceRoutineCount> RoutineSpecs() {
    return kRoutines;
}

// The rows are handed out in the order written above.
std::span<const RevisionEntry> RevisionTable() {
    return kRevisions;
}

}  // namespace kzisp
