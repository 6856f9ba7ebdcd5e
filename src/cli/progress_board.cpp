#include "cli/progress_board.h"

#include <algorithm>

namespace kzisp::cli {

namespace {

constexpr int kBarWidth = 20;

std::string bar(int position) {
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
    for (const Line& line : lines_) {
        std::string id = line.id;
        id.resize(idWidth_, ' ');
        err_ << id << "  " << bar(0) << '\n';
    }
    err_ << std::flush;
}

std::size_t ProgressBoard::addDevice(std::string id) {
    std::lock_guard lock(mutex_);
    idWidth_ = std::max(idWidth_, id.size());
    lines_.push_back({std::move(id), 0, {}});
    if (live_) {
        std::string shown = lines_.back().id;
        shown.resize(idWidth_, ' ');
        err_ << shown << "  " << bar(0) << '\n' << std::flush;
    }
    return lines_.size() - 1;
}

// The cursor rests below the last line; a line is reached by moving up and back down.
void ProgressBoard::redraw(std::size_t device, std::string_view text) {
    std::string id = lines_[device].id;
    id.resize(idWidth_, ' ');
    const std::size_t up = lines_.size() - device;
    err_ << "\x1b[" << up << "A\r" << id << "  " << text << "\x1b[K\x1b[" << up << "B\r"
         << std::flush;
}

void ProgressBoard::progress(std::size_t device, int position, std::string_view stage) {
    std::lock_guard lock(mutex_);
    Line& line = lines_.at(device);
    const bool newStage = line.stage != stage;
    if (line.position == position && !newStage) return;
    line.position = position;
    line.stage = stage;
    if (live_) {
        redraw(device, bar(position) + "  " + line.stage);
    } else if (newStage) {
        err_ << line.id << ": " << line.stage << '\n';
    }
}

void ProgressBoard::message(std::size_t device, std::string_view text) {
    std::lock_guard lock(mutex_);
    if (live_) {
        redraw(device, bar(lines_.at(device).position) + "  " + std::string(text));
    } else {
        err_ << lines_.at(device).id << ": " << text << '\n';
    }
}

void ProgressBoard::note(std::string_view text) {
    std::lock_guard lock(mutex_);
    err_ << text << std::flush;
}

void ProgressBoard::finish(std::size_t device, std::string_view text) {
    std::lock_guard lock(mutex_);
    if (live_) {
        redraw(device, text);
    } else {
        err_ << lines_.at(device).id << ": " << text << '\n';
    }
}

}  // namespace kzisp::cli
