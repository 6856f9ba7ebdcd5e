// What the Rolling Code dialog (RollingCodeDialog) shows and writes back, without the
// window: the window fills its controls from this model and hands the edited boxes back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "settings/rolling_code.h"

namespace kzisp {

inline constexpr std::string_view kRollingCodeDialogCaption = "Rolling Code";
inline constexpr std::size_t kRollingCodeMaxBoxes = 8;

class RollingCodeDialogModel {
  public:
    // Reads the rolling-code file as the dialog opens, for a chip whose rolling code counts
    // `unit`s (None: no boxes).
    static RollingCodeDialogModel load(RollingCodeUnit unit, std::filesystem::path file);
    static RollingCodeDialogModel fromSettings(RollingCodeUnit unit, std::filesystem::path file,
                                               const RollingCodeSettings& settings);

    const std::string& addressText() const { return addressText_; }  // Start Address box
    const std::string& lengthText() const { return lengthText_; }    // Length box
    // "Word Length :" or "Byte Length :"; empty leaves the resource's label.
    std::string_view lengthLabel() const { return lengthLabel_; }
    std::size_t boxCount() const { return valueBoxes_.size(); }  // N boxes shown
    int32_t boxDigits() const { return boxDigits_; }             // w, each box's text limit
    // 32-bit words take 8 digits a box: boxes and captions are drawn twice as wide.
    bool widenColumns() const { return unit_ == RollingCodeUnit::Word32; }
    // The file asks for more boxes than the dialog has: none are shown and OK writes nothing.
    bool tooManyBoxes() const { return tooManyBoxes_; }

    const std::vector<std::string>& valueBoxes() const { return valueBoxes_; }
    const std::vector<std::string>& stepBoxes() const { return stepBoxes_; }
    const std::vector<std::string>& captions() const { return captions_; }  // "0x%04X"

    // As typed: hexadecimal digits only, at most w of them; kept upper case. False (and the
    // box unchanged) for anything else.
    bool setValueBox(std::size_t index, std::string_view text);
    bool setStepBox(std::size_t index, std::string_view text);

    // The boxes joined, each left-padded with '0' to w digits: what OK writes.
    std::string valueText() const { return joined(valueBoxes_); }
    std::string stepText() const { return joined(stepBoxes_); }

    // OK: writes Count and Step (never Address or the lengths). False with a reason when
    // the boxes hold something that is no value or the file cannot be written.
    bool accept(std::string& error) const;

  private:
    std::string joined(const std::vector<std::string>& boxes) const;
    bool setBox(std::vector<std::string>& boxes, std::size_t index, std::string_view text);

    RollingCodeUnit unit_ = RollingCodeUnit::None;
    std::filesystem::path file_;
    std::string addressText_;
    std::string lengthText_;
    std::string lengthLabel_;
    int32_t boxDigits_ = 0;
    bool tooManyBoxes_ = false;
    std::vector<std::string> valueBoxes_;
    std::vector<std::string> stepBoxes_;
    std::vector<std::string> captions_;
};

}  // namespace kzisp
