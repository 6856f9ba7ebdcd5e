// A window that records everything the controller does to it and answers its dialogs and
// message boxes from a script. The test thread plays the UI thread: postToWindow queues,
// and pump() runs what the worker posted.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "controller/control_state.h"
#include "controller/window_port.h"
#include "hid/hid_device_table.h"

namespace kzisp {

inline void PrintTo(const ControlState& s, std::ostream* os) {
    *os << '"' << StageText(s.stage) << '"' << (s.imageLoaded ? " image" : "")
        << (s.loadFileEnabled ? " load-file" : "") << (s.passwordEnabled ? " password" : "")
        << (s.deviceTypeEnabled ? " device-type" : "") << (s.deviceIdsEnabled ? " ids" : "");
}

}  // namespace kzisp

namespace kzisp::test {

struct RecordedBox {
    std::string text;
    std::string caption;
    BoxStyle style;
    bool operator==(const RecordedBox&) const = default;
};

inline void PrintTo(const RecordedBox& box, std::ostream* os) {
    *os << '"' << box.text << "\" / \"" << box.caption << "\" / " << static_cast<int>(box.style);
}

class FakeWindow final : public WindowPort {
  public:
    // Recorded state.
    std::map<int, std::string> texts;
    std::map<int, Rgb> textColors;
    std::map<int, bool> enabled;
    std::map<int, bool> shown;
    std::map<int, bool> checked;
    std::vector<std::string> log;
    std::vector<Rgb> progressColors;
    std::vector<RecordedBox> boxes;
    std::vector<int> endCodes;
    int focusCount = 0;
    int skinCount = 0;
    int deviceListRuns = 0;
    std::vector<FileDialogSpec> fileDialogs;

    // Scripts; an empty script answers OK, OK, no choice and cancel respectively.
    std::deque<BoxAnswer> boxAnswers;
    std::deque<bool> deviceListAnswers;
    std::deque<std::optional<std::string>> chipListAnswers;
    std::deque<std::optional<std::filesystem::path>> fileAnswers;

    void setText(int id, std::string_view text) override { texts[id] = std::string(text); }
    std::string text(int id) const override {
        const auto it = texts.find(id);
        return it == texts.end() ? std::string() : it->second;
    }
    void setTextColor(int id, Rgb color) override { textColors[id] = color; }
    void enable(int id, bool on) override { enabled[id] = on; }
    void show(int id, bool visible) override { shown[id] = visible; }
    bool isChecked(int id) const override {
        const auto it = checked.find(id);
        return it != checked.end() && it->second;
    }
    void setChecked(int id, bool on) override { checked[id] = on; }
    void appendLog(std::string_view line) override { log.emplace_back(line); }
    void setProgressColor(Rgb color) override { progressColors.push_back(color); }
    void applySkin(const UiSettings&) override { ++skinCount; }

    BoxAnswer messageBox(std::string_view text, std::string_view caption, BoxStyle style) override {
        boxes.push_back({std::string(text), std::string(caption), style});
        return take(boxAnswers, BoxAnswer::Ok);
    }
    bool runDeviceList(const HidDeviceTable&) override {
        ++deviceListRuns;
        return take(deviceListAnswers, true);
    }
    std::optional<std::string> runChipList() override {
        return take(chipListAnswers, std::optional<std::string>{});
    }
    std::optional<std::filesystem::path> chooseFile(const FileDialogSpec& spec) override {
        fileDialogs.push_back(spec);
        return take(fileAnswers, std::optional<std::filesystem::path>{});
    }
    void focus() override { ++focusCount; }
    void endDialog(int code) override { endCodes.push_back(code); }

    void postToWindow(std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(task));
        cv_.notify_all();
    }
    void workerProgress(int position) override {
        std::unique_lock lock(mutex_);
        progress_.push_back(position);
        if (!holdWorker_) return;
        workerHeld_ = true;
        cv_.notify_all();
        cv_.wait(lock, [this] { return !holdWorker_; });
        workerHeld_ = false;
    }
    void workerStage(int stage, std::string_view text) override {
        std::lock_guard lock(mutex_);
        stages_.push_back(std::to_string(stage) + " " + std::string(text));
    }
    MessageBoxAnswer workerMessageBox(std::string_view text, std::string_view,
                                      MessageBoxButtons) override {
        std::lock_guard lock(mutex_);
        workerBoxes_.emplace_back(text);
        return MessageBoxAnswer::Ok;
    }

    // Waits for the next posted task (the worker's completion) and runs it here. False when
    // nothing arrives: a generous bound so that a hung worker fails the test, not the run.
    bool pumpOne() {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            if (!cv_.wait_for(lock, std::chrono::seconds(120), [this] { return !posted_.empty(); }))
                return false;
            task = std::move(posted_.front());
            posted_.pop_front();
        }
        task();
        return true;
    }
    // Stops the worker in its next progress report until releaseWorker(), so that a test
    // can act on the UI thread while an update is known to be under way and the worker
    // touches neither the device nor the clock.
    void holdWorker() {
        std::lock_guard lock(mutex_);
        holdWorker_ = true;
    }
    // False when the worker never reached a progress report within the bound.
    bool waitUntilWorkerHeld() {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(120), [this] { return workerHeld_; });
    }
    void releaseWorker() {
        std::lock_guard lock(mutex_);
        holdWorker_ = false;
        cv_.notify_all();
    }
    std::size_t pendingPosts() const {
        std::lock_guard lock(mutex_);
        return posted_.size();
    }
    std::vector<int> progress() const {
        std::lock_guard lock(mutex_);
        return progress_;
    }
    std::vector<std::string> stages() const {
        std::lock_guard lock(mutex_);
        return stages_;
    }

    bool isEnabled(int id) const {
        const auto it = enabled.find(id);
        return it != enabled.end() && it->second;
    }
    bool isShown(int id) const {
        const auto it = shown.find(id);
        return it == shown.end() || it->second;  // controls start visible
    }

  private:
    template <typename T>
    static T take(std::deque<T>& script, T fallback) {
        if (script.empty()) return fallback;
        T answer = script.front();
        script.pop_front();
        return answer;
    }

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> posted_;
    std::vector<int> progress_;
    std::vector<std::string> stages_;
    std::vector<std::string> workerBoxes_;
    bool holdWorker_ = false;
    bool workerHeld_ = false;
};

}  // namespace kzisp::test
