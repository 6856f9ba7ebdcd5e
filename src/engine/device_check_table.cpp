/*
 * Maps each DeviceCheck to the VersionCheckSpec that describes it, and each ProgrammingSequence to
 * the function that runs it. Both maps are constant arrays searched from the front, so the first
 * pair for a kind wins. A kind that has no pair gives nullptr, and callers must test for that
 * before they use the result.
 */
#include "engine/device_check_table.h"

#include <utility>

namespace kzisp {

namespace {

using Rule = VersionRule;

// Rule, version at a byte address, progress first, refuses a foreign PID 0x7509.
constexpr std::pair<DeviceCheck, VersionCheckSpec> kVersionChecks[] = {
    {DeviceCheck::VersionEqualOrBlank, {Rule::EqualOrBlank, false, false, false}},
    {DeviceCheck::VersionEqual, {Rule::Equal, false, false, false}},
    {DeviceCheck::VersionEqualRefusingPid7509, {Rule::Equal, false, false, true}},
    {DeviceCheck::VersionPrefix, {Rule::Prefix, false, false, false}},
    {DeviceCheck::VersionPrefixFromZeroProgress, {Rule::Prefix, false, true, false}},
    {DeviceCheck::VersionPrefixAtByteAddress, {Rule::Prefix, true, false, false}},
};

using Seq = ProgrammingSequence;

// One function per sequence kind. ProgrammingSequence::None has no pair, so sequenceFunction
// returns nullptr for it.
constexpr std::pair<ProgrammingSequence, SequenceFn> kSequences[] = {
    {Seq::EraseWriteVerifyWithXtalCheck, eraseWriteVerifyWithXtalCheck},
    {Seq::EraseWriteVerify, eraseWriteVerify},
    {Seq::EraseWriteVerifyWithoutEncryption, eraseWriteVerifyWithoutEncryption},
    {Seq::EraseWriteVerifyKeepingCodeOption, eraseWriteVerifyKeepingCodeOption},
    {Seq::TemplatePageRewrite, programThenRewriteTemplatePage},
    {Seq::ImagePageRewrite, programThenRewriteImagePage},
    {Seq::Family64, programFamily64},
    {Seq::CodeOptionBlock, programWithCodeOptionBlock},
};

}  // namespace

// Returns a pointer into the static array, so it stays valid for the whole program.
const VersionCheckSpec* versionCheckOf(DeviceCheck kind) {
    for (const auto& [check, spec] : kVersionChecks) {
        if (check == kind) return &spec;
    }
    return nullptr;
}

SequenceFn sequenceFunction(ProgrammingSequence sequence) {
    for (const auto& [kind, function] : kSequences) {
        if (kind == sequence) return function;
    }
    return nullptr;
}

}  // namespace kzisp
