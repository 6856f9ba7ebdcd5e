// The programming sequences the device check hands over to once it passed. Each returns
// true on success; on failure it has reported the failing step through the JobRun and sent
// nothing after it except what its protocol prescribes.
#pragma once

namespace kzisp {

class JobRun;

using SequenceFn = bool (*)(JobRun&);

// Erase, write in 8-byte packets and verify, in the chip's command set: with the X'tal
// check and Set Encryption Algorithm first, then leaving out the X'tal check, the encryption
// setting and the code option update in turn.
bool eraseWriteVerifyWithXtalCheck(JobRun& run);
bool eraseWriteVerify(JobRun& run);
bool eraseWriteVerifyWithoutEncryption(JobRun& run);
bool eraseWriteVerifyKeepingCodeOption(JobRun& run);
// Program and verify, then rewrite the code option page from the page template, or in
// 64-byte packets from the image's own last page.
bool programThenRewriteTemplatePage(JobRun& run);
bool programThenRewriteImagePage(JobRun& run);
// The 64-byte family (after its own device check), and the chip with the 32-byte code
// option block.
bool programFamily64(JobRun& run);
bool programWithCodeOptionBlock(JobRun& run);

}  // namespace kzisp
