// The programming sequences a device routine hands over to once the device check passed.
// Each returns true on success; on failure it has reported the failing step through the
// JobRun and sent nothing after it except what its protocol prescribes.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace kzisp {

class JobRun;

using SequenceFn = bool (*)(JobRun&);

// First command set, 8-byte packets: A is the whole sequence, B to D leave steps out.
bool RunSequenceA(JobRun& run);
bool RunSequenceB(JobRun& run);
bool RunSequenceC(JobRun& run);
bool RunSequenceD(JobRun& run);
// Code-option page rewrite: E for records 8 (revision 1) and 15, F for record 12.
bool RunSequenceE(JobRun& run);
bool RunSequenceF(JobRun& run);
// Second command set, with the per-packet acknowledgement.
bool RunSequenceG(JobRun& run);
// 64-byte family (after routine 9's own checks), and record 16.
bool RunSequenceH(JobRun& run);
bool RunSequenceI(JobRun& run);

// The X'tal check before erasing (sequences A and G): passes when the oscillator bits of
// code option byte 6 agree, or when the user answers Yes to the question.
bool XtalCheck(JobRun& run, uint8_t deviceByte6, uint8_t imageByte6);

}  // namespace kzisp
