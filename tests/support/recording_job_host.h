// A job host that records every call of a run and answers message boxes from a script.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/job_host.h"

namespace kzisp::test {

// Each override appends to its own list and to events_ under one mutex, so tests can check either
// one kind of call or the order of all calls together.
class RecordingJobHost final : public JobHost {
  public:
    // One messageBox call, kept as shown so tests can check its text, caption and buttons.
    struct Box {
        std::string text;
        std::string caption;
        MessageBoxButtons buttons;
    };

    // Answers for the Yes/No boxes, in order; when the script is empty the answer is No.
    void answerYesNo(std::vector<MessageBoxAnswer> answers) {
        std::lock_guard lock(mutex_);
        // Replaces any answers left over from an earlier script instead of adding to them.
        answers_.assign(answers.begin(), answers.end());
    }

    void setProgress(int position) override {
        std::lock_guard lock(mutex_);
        progress_.push_back(position);
        events_.push_back("progress " + std::to_string(position));
    }
    void setStage(UpdateStage stage) override {
        std::lock_guard lock(mutex_);
        stages_.push_back(static_cast<int>(stage));
        events_.push_back("stage " + std::string(stageText(stage)));
    }
    MessageBoxAnswer messageBox(std::string_view text, std::string_view caption,
                                MessageBoxButtons buttons) override {
        std::lock_guard lock(mutex_);
        boxes_.push_back({std::string(text), std::string(caption), buttons});
        events_.push_back("box " + std::string(text));
        // Ok-only boxes take no scripted answer, so they leave the Yes/No queue alone; e.g. with
        // the script {Yes}, an Ok box then a Yes/No box return Ok then Yes.
        if (buttons == MessageBoxButtons::Ok) return MessageBoxAnswer::Ok;
        // Once the script is used up, every later Yes/No box gets No.
        if (answers_.empty()) return MessageBoxAnswer::No;
        const MessageBoxAnswer answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    void broadcastStatus(Family64Status status) override {
        // The status is kept as its integer value, so broadcasts() and events show numbers such as
        // "broadcast 3".
        const auto code = static_cast<int>(status);
        std::lock_guard lock(mutex_);
        broadcasts_.push_back(code);
        events_.push_back("broadcast " + std::to_string(code));
    }
    void stepFailed(const FailureDetail& detail) override {
        std::lock_guard lock(mutex_);
        failures_.push_back(detail);
        events_.push_back("failed " + detail.step);
    }
    void jobFinished(bool success) override {
        std::lock_guard lock(mutex_);
        finished_.push_back(success);
        events_.push_back(success ? "finished ok" : "finished fail");
    }

    std::vector<int> progress() const { return locked(progress_); }
    std::vector<int> stages() const { return locked(stages_); }
    std::vector<Box> boxes() const { return locked(boxes_); }
    std::vector<int> broadcasts() const { return locked(broadcasts_); }
    std::vector<FailureDetail> failures() const { return locked(failures_); }
    std::vector<bool> finished() const { return locked(finished_); }
    // Every call in order, as short lines ("progress 5", "stage Programming", ...).
    std::vector<std::string> events() const { return locked(events_); }

  private:
    // Returns a copy taken under the mutex, so a test reading on another thread gets a consistent
    // snapshot while the run keeps appending.
    template <typename T>
    T locked(const T& value) const {
        std::lock_guard lock(mutex_);
        return value;
    }

    // Mutable so that the const accessors can lock it.
    mutable std::mutex mutex_;
    std::deque<MessageBoxAnswer> answers_;
    std::vector<int> progress_;
    std::vector<int> stages_;
    std::vector<Box> boxes_;
    std::vector<int> broadcasts_;
    std::vector<FailureDetail> failures_;
    std::vector<bool> finished_;
    // One short line per call of any kind, in the order the calls came.
    std::vector<std::string> events_;
};

}  // namespace kzisp::test
