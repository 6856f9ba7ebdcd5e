#include "engine/device_check_table.h"

#include <array>
#include <utility>

namespace kzisp {

namespace {

using Read = VersionRead;
using Rule = VersionRule;

constexpr std::pair<DeviceCheck, VersionCheckSpec> kVersionChecks[] = {
    {DeviceCheck::VersionEqualOrBlank, {Read::FirstSet, Rule::EqualOrBlank, false, false, false}},
    {DeviceCheck::VersionEqual, {Read::FirstSet, Rule::Equal, false, false, false}},
    {DeviceCheck::SecondSetVersionEqual, {Read::SecondSet, Rule::Equal, false, false, true}},
    {DeviceCheck::VersionPrefix, {Read::FirstSet, Rule::Prefix, false, false, false}},
    {DeviceCheck::VersionPrefixFromZeroProgress,
     {Read::FirstSet, Rule::Prefix, false, true, false}},
    {DeviceCheck::VersionPrefixAtByteAddress, {Read::FirstSet, Rule::Prefix, true, false, false}},
};

using Seq = ProgrammingSequence;

constexpr std::pair<ProgrammingSequence, SequenceFn> kSequences[] = {
    {Seq::EraseWriteVerifyWithXtalCheck, EraseWriteVerifyWithXtalCheck},
    {Seq::EraseWriteVerify, EraseWriteVerify},
    {Seq::EraseWriteVerifyWithoutEncryption, EraseWriteVerifyWithoutEncryption},
    {Seq::EraseWriteVerifyKeepingCodeOption, EraseWriteVerifyKeepingCodeOption},
    {Seq::SecondSetEraseWriteVerify, SecondSetEraseWriteVerify},
    {Seq::TemplatePageRewrite, ProgramThenRewriteTemplatePage},
    {Seq::ImagePageRewrite, ProgramThenRewriteImagePage},
    {Seq::Family64, ProgramFamily64},
    {Seq::CodeOptionBlock, ProgramWithCodeOptionBlock},
};

}  // namespace

const VersionCheckSpec* VersionCheckOf(DeviceCheck kind) {
    for (const auto& [check, spec] : kVersionChecks) {
        if (check == kind) return &spec;
    }
    return nullptr;
}

SequenceFn SequenceFunction(ProgrammingSequence sequence) {
    for (const auto& [kind, function] : kSequences) {
        if (kind == sequence) return function;
    }
    return nullptr;
}

}  // namespace kzisp
