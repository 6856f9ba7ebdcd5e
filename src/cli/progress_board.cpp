/*
 * Keeps one Line per device (identifier, last position, stage) behind one mutex and turns each
 * update into text on the error stream. On a live terminal the constructor draws every starting
 * device at once, addDevice appends a line at the bottom, and progress, message and finish rewrite
 * a device's line in place with cursor escapes. Otherwise each stage change, message and outcome
 * becomes a line of its own, prefixed by the identifier.
 */
#include "cli/progress_board.h"

#include <algorithm>

#include "cli/whole_lines.h"

namespace kzisp::cli {

namespace {

constexpr int kBarWidth = 20;

std::string bar(int position) {
    // Only the fill is clamped; the shown percentage is the raw one. Example: 55 fills 55*20/100 =
    // 11 of the 20 cells.
    const int filled = std::clamp(position, 0, 100) * kBarWidth / 100;
    std::string text(static_cast<std::size_t>(filled), '#');
    text.resize(kBarWidth, '.');
    return '[' + text + "] " + std::to_string(position) + '%';
}

}  // namespace

ProgressBoard::ProgressBoard(std::ostream& err, bool live, std::vector<std::string> deviceIds)
    : err_(err), live_(live) {
    for (std::string& id : deviceIds) {
        idWidth_ = std::max(idWidth_, id.size());
        lines_.push_back({std::move(id), 0, {}});
    }
    if (!live_) return;
    std::string board;
    for (const Line& line : lines_) board += paddedId(line) + "  " + bar(0) + '\n';
    writeWhole(err_, board);
}

std::string ProgressBoard::paddedId(const Line& line) const {
    std::string id = line.id;
    id.resize(std::max(idWidth_, id.size()), ' ');
    return id;
}

std::size_t ProgressBoard::addDevice(std::string id) {
    std::lock_guard lock(mutex_);
    // Identifiers are padded to the widest seen so far; the width only grows, and lines already
    // drawn keep their older padding until they are redrawn.
    idWidth_ = std::max(idWidth_, id.size());
    lines_.push_back({std::move(id), 0, {}});
    if (live_) writeWhole(err_, paddedId(lines_.back()) + "  " + bar(0) + '\n');
    return lines_.size() - 1;
}

// The cursor rests below the last line; a line is reached by moving up and back down.
void ProgressBoard::redraw(std::size_t device, std::string_view text) {
    // Called with the mutex held. With 3 lines and device 0, the cursor goes up 3 to the first
    // line, rewrites it, clears the rest with ESC[K and goes back down 3.
    const std::string up = std::to_string(lines_.size() - device);
    writeWhole(err_, "\x1b[" + up + "A\r" + paddedId(lines_[device]) + "  " + std::string(text) +
                         "\x1b[K\x1b[" + up + "B\r");
}

void ProgressBoard::progress(std::size_t device, int position, std::string_view stage) {
    std::lock_guard lock(mutex_);
    Line& line = lines_.at(device);
    const bool newStage = line.stage != stage;
    // Nothing is drawn when neither position nor stage changed; without a terminal, only a stage
    // change prints.
    if (line.position == position && !newStage) return;
    line.position = position;
    line.stage = stage;
    if (live_) {
        redraw(device, bar(position) + "  " + line.stage);
    } else if (newStage) {
        writeWhole(err_, line.id + ": " + line.stage + '\n');
    }
}

void ProgressBoard::message(std::size_t device, std::string_view text) {
    std::lock_guard lock(mutex_);
    if (live_) {
        redraw(device, bar(lines_.at(device).position) + "  " + std::string(text));
    } else {
        writeWhole(err_, lines_.at(device).id + ": " + std::string(text) + '\n');
    }
}

void ProgressBoard::note(std::string_view text) {
    std::lock_guard lock(mutex_);
    writeWhole(err_, text);
}

void ProgressBoard::finish(std::size_t device, std::string_view text) {
    std::lock_guard lock(mutex_);
    if (live_) {
        redraw(device, text);
    } else {
        writeWhole(err_, lines_.at(device).id + ": " + std::string(text) + '\n');
    }
}

}  // namespace kzisp::cli
