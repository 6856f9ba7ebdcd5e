// The programming sequences the device check hands over to once it passed. Each returns
// true on success; on failure it has reported the failing step through the JobRun and sent
// nothing after it except what its protocol prescribes.
#pragma once

#include <cstdint>

namespace kzisp {

class JobRun;

using SequenceFn = bool (*)(JobRun&);

// Erase, write in 8-byte packets and verify with the first command set: with the X'tal
// check and Set Encryption Algorithm first, then leaving out the X'tal check, the encryption
// setting and the code option update in turn.
bool EraseWriteVerifyWithXtalCheck(JobRun& run);
bool EraseWriteVerify(JobRun& run);
bool EraseWriteVerifyWithoutEncryption(JobRun& run);
bool EraseWriteVerifyKeepingCodeOption(JobRun& run);
// The same as the first, in the second command set, with the per-packet acknowledgement.
bool SecondSetEraseWriteVerify(JobRun& run);
// Program and verify, then rewrite the code option page from the page template, or in
// 64-byte packets from the image's own last page.
bool ProgramThenRewriteTemplatePage(JobRun& run);
bool ProgramThenRewriteImagePage(JobRun& run);
// The 64-byte family (after its own device check), and the chip with the 32-byte code
// option block.
bool ProgramFamily64(JobRun& run);
bool ProgramWithCodeOptionBlock(JobRun& run);

// The X'tal check before erasing: passes when the oscillator bits of code option byte 6
// agree, or when the user answers Yes to the question.
bool XtalCheck(JobRun& run, uint8_t deviceByte6, uint8_t imageByte6);

}  // namespace kzisp
