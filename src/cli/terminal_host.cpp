#include "cli/terminal_host.h"

#include <cctype>
#include <string>

#include "cli/whole_lines.h"

namespace kzisp::cli {

namespace {

constexpr int kBarWidth = 40;
constexpr int kLineStep = 10;  // without a terminal, one line every 10 %

}  // namespace

void TerminalHost::setProgress(int position) {
    std::lock_guard lock(mutex_);
    position_ = position;
    if (options_.quiet) return;
    if (options_.sink != nullptr) {
        options_.sink->progress(position_, stage_);
        return;
    }
    if (options_.liveBar) {
        drawBar();
        return;
    }
    // Each stage starts its own count; a line for every 10 % it passes, and the end.
    const bool crossed = position / kLineStep > lastPrinted_ / kLineStep || position == 100;
    if (position > 0 && position != lastPrinted_ && crossed) {
        err_ << "  " << stage_ << ' ' << position << "%\n";
        lastPrinted_ = position;
    }
}

void TerminalHost::setStage(UpdateStage /*stage*/) {
    // The window's stage label; the command line names every stage through stageReached.
}

void TerminalHost::stageReached(RunStage stage) {
    std::lock_guard lock(mutex_);
    stage_ = runStageName(stage);
    lastPrinted_ = 0;
    if (options_.quiet) return;
    if (options_.sink != nullptr) {
        options_.sink->progress(position_, stage_);
    } else if (options_.liveBar) {
        drawBar();
    } else {
        std::string line = stage_;
        line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
        err_ << line << '\n';
    }
}

void TerminalHost::drawBar() {
    // The engine reports progress once per data packet; drawing only what changed keeps a
    // whole update to a few hundred short redraws.
    if (barShown_ && position_ == drawnPosition_ && stage_ == drawnStage_) return;
    const int filled = position_ * kBarWidth / 100;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(kBarWidth, '.');
    err_ << "\r[" << bar << "] " << position_ << "%  " << stage_ << "\x1b[K" << std::flush;
    barShown_ = true;
    drawnPosition_ = position_;
    drawnStage_ = stage_;
}

void TerminalHost::endBarLine() {
    if (barShown_) err_ << '\n';
    barShown_ = false;
}

MessageBoxAnswer TerminalHost::messageBox(std::string_view text, std::string_view caption,
                                          MessageBoxButtons buttons) {
    std::lock_guard lock(mutex_);
    if (options_.sink != nullptr) return answerOnBoard(text, caption, buttons);
    endBarLine();
    if (buttons == MessageBoxButtons::Ok) {
        err_ << caption << ": " << text << '\n';
        return MessageBoxAnswer::Ok;
    }
    return ask(text);
}

// With several devices on the screen nobody can be asked which one a question is about;
// --yes / --no answer it, and without them the answer is No.
MessageBoxAnswer TerminalHost::answerOnBoard(std::string_view text, std::string_view caption,
                                             MessageBoxButtons buttons) {
    if (options_.quiet)
        return buttons == MessageBoxButtons::Ok ? MessageBoxAnswer::Ok : answerWithoutAsking();
    if (buttons == MessageBoxButtons::Ok) {
        options_.sink->message(std::string(caption) + ": " + std::string(text));
        return MessageBoxAnswer::Ok;
    }
    const MessageBoxAnswer answer = answerWithoutAsking();
    options_.sink->message(std::string(text) +
                           (answer == MessageBoxAnswer::Yes ? " yes (--yes)" : " no"));
    return answer;
}

MessageBoxAnswer TerminalHost::answerWithoutAsking() const {
    return options_.answerYes.value_or(false) ? MessageBoxAnswer::Yes : MessageBoxAnswer::No;
}

MessageBoxAnswer TerminalHost::ask(std::string_view text) {
    err_ << text;
    if (options_.answerYes) {
        err_ << (*options_.answerYes ? " yes (--yes)\n" : " no (--no)\n");
        return *options_.answerYes ? MessageBoxAnswer::Yes : MessageBoxAnswer::No;
    }
    if (!options_.canAsk) {
        err_ << " no (no terminal to ask; pass --yes to continue anyway)\n";
        return MessageBoxAnswer::No;
    }
    err_ << " [y/N] " << std::flush;
    std::string answer;
    if (!std::getline(in_, answer)) answer.clear();
    const bool yes = !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
    return yes ? MessageBoxAnswer::Yes : MessageBoxAnswer::No;
}

void TerminalHost::broadcastStatus(Family64Status status) {
    std::lock_guard lock(mutex_);
    statusCodes_.push_back(static_cast<int>(status));
}

void TerminalHost::stepFailed(const FailureDetail& detail) {
    std::lock_guard lock(mutex_);
    if (!failure_) failure_ = detail;
}

void TerminalHost::jobFinished(bool success) {
    std::lock_guard lock(mutex_);
    result_ = success;
    endBarLine();
}

void TerminalHost::note(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (options_.quiet) return;
    endBarLine();
    // The -v trace may be writing from the update's thread.
    writeWhole(err_, text);
}

std::optional<FailureDetail> TerminalHost::failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

std::vector<int> TerminalHost::statusCodes() const {
    std::lock_guard lock(mutex_);
    return statusCodes_;
}

std::optional<bool> TerminalHost::result() const {
    std::lock_guard lock(mutex_);
    return result_;
}

}  // namespace kzisp::cli
