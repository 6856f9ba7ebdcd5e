// A window that records everything the controller does to it and answers its dialogs and
// message boxes from a script. The test thread plays the UI thread: postToWindow queues,
// and pump() runs what the worker posted.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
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
    *os << '"' << stageText(s.stage) << '"' << (s.imageLoaded ? " image" : "")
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

// What the window shows, as far as the controller can change it. Controls start visible,
// as the real ones do until start-up hides the developer controls.
struct FakeControls {
    std::string title;
    std::string warning;
    std::string secondWarning;
    std::string deviceInfoButton;
    std::string message;
    std::string stage;
    std::string password;
    DeviceIdTexts ids;
    DeviceInfoTexts deviceInfo;
    std::optional<bool> startEnabled;  // nullopt: never set
    bool loadFileEnabled = false;
    bool loadFileShown = true;
    bool passwordEnabled = false;
    bool passwordShown = true;
    bool deviceTypeEnabled = false;
    bool deviceIdsEnabled = false;
    bool rollingCodeEnabled = false;
    bool rollingCodeChecked = false;
    bool securityEnabled = false;
    std::optional<int> securityLevel;
    bool ispDeviceSelected = false;
    bool developerControlsHidden = false;
    bool operator==(const FakeControls&) const = default;
};

inline void PrintTo(const FakeControls& c, std::ostream* os) {
    *os << "message \"" << c.message << "\", stage \"" << c.stage << "\", start "
        << (c.startEnabled ? (*c.startEnabled ? "on" : "off") : "unset") << ", ids " << c.ids.vid
        << ":" << c.ids.pid << ", password \"" << c.password << "\"";
}

class FakeWindow final : public WindowPort {
  public:
    // Recorded state: what the window shows, and the name of every operation in order.
    FakeControls controls;
    std::vector<std::string> calls;
    std::vector<std::string> log;
    std::vector<Rgb> progressColors;
    std::vector<RecordedBox> boxes;
    int closes = 0;
    int focusCount = 0;
    int skinCount = 0;
    int deviceListRuns = 0;
    std::vector<FileDialogSpec> fileDialogs;
    std::vector<RollingCodeDialogModel> rollingCodeDialogs;
    std::vector<int> timerDelays;

    // Scripts; an empty script answers OK, OK, no choice and cancel respectively.
    std::deque<BoxAnswer> boxAnswers;
    std::deque<bool> deviceListAnswers;
    std::deque<std::optional<std::string>> chipListAnswers;
    std::deque<std::optional<std::filesystem::path>> fileAnswers;

    void setTitle(std::string_view text) override { set("setTitle", controls.title, text); }
    void setWarnings(std::string_view first, std::string_view second) override {
        set("setWarnings", controls.warning, first);
        controls.secondWarning = second;
    }
    void setDeviceInfoButtonText(std::string_view text) override {
        set("setDeviceInfoButtonText", controls.deviceInfoButton, text);
    }
    void setMessage(std::string_view text) override { set("setMessage", controls.message, text); }
    void showStage(UpdateStage stage) override {
        set("showStage", controls.stage, stageText(stage));
    }
    void appendLog(std::string_view line) override {
        calls.emplace_back("appendLog");
        log.emplace_back(line);
    }
    void setProgressColor(Rgb color) override {
        calls.emplace_back("setProgressColor");
        progressColors.push_back(color);
    }
    void applySkin(const UiSettings&) override {
        calls.emplace_back("applySkin");
        ++skinCount;
    }
    void hideDeveloperControls() override {
        calls.emplace_back("hideDeveloperControls");
        controls.developerControlsHidden = true;
        controls.passwordShown = false;  // the password field is one of them
    }
    void enableStart(bool on) override { flag("enableStart", controls.startEnabled, on); }
    void enableLoadFile(bool on) override { flag("enableLoadFile", controls.loadFileEnabled, on); }
    void showLoadFile(bool on) override { flag("showLoadFile", controls.loadFileShown, on); }
    void setPassword(std::string_view text) override {
        set("setPassword", controls.password, text);
    }
    std::string password() const override { return controls.password; }
    void enablePassword(bool on) override { flag("enablePassword", controls.passwordEnabled, on); }
    void showPassword(bool on) override { flag("showPassword", controls.passwordShown, on); }
    void selectIspDevice() override { flag("selectIspDevice", controls.ispDeviceSelected, true); }
    void enableDeviceTypeChoice(bool on) override {
        flag("enableDeviceTypeChoice", controls.deviceTypeEnabled, on);
    }
    void setDeviceIds(std::string_view vid, std::string_view pid) override {
        set("setDeviceIds", controls.ids.vid, vid);
        controls.ids.pid = pid;
    }
    DeviceIdTexts deviceIds() const override { return controls.ids; }
    void enableDeviceIds(bool on) override {
        flag("enableDeviceIds", controls.deviceIdsEnabled, on);
    }
    void showDeviceInfo(const DeviceInfoTexts& info) override {
        calls.emplace_back("showDeviceInfo");
        controls.deviceInfo = info;
    }
    void enableRollingCode(bool on) override {
        flag("enableRollingCode", controls.rollingCodeEnabled, on);
    }
    bool rollingCodeChecked() const override { return controls.rollingCodeChecked; }
    void selectSecurityLevel(int level) override {
        calls.emplace_back("selectSecurityLevel");
        controls.securityLevel = level;
    }
    void enableSecurityChoice(bool on) override {
        flag("enableSecurityChoice", controls.securityEnabled, on);
    }

    BoxAnswer messageBox(std::string_view text, std::string_view caption, BoxStyle style) override {
        calls.emplace_back("messageBox");
        boxes.push_back({std::string(text), std::string(caption), style});
        return take(boxAnswers, BoxAnswer::Ok);
    }
    bool runDeviceList(const HidDeviceTable&) override {
        calls.emplace_back("runDeviceList");
        ++deviceListRuns;
        return take(deviceListAnswers, true);
    }
    std::optional<std::string> runChipList() override {
        calls.emplace_back("runChipList");
        return take(chipListAnswers, std::optional<std::string>{});
    }
    void runRollingCodeDialog(RollingCodeDialogModel model) override {
        calls.emplace_back("runRollingCodeDialog");
        rollingCodeDialogs.push_back(std::move(model));
    }
    std::optional<std::filesystem::path> chooseFile(const FileDialogSpec& spec) override {
        calls.emplace_back("chooseFile");
        fileDialogs.push_back(spec);
        return take(fileAnswers, std::optional<std::filesystem::path>{});
    }
    void focus() override {
        calls.emplace_back("focus");
        ++focusCount;
    }
    void closeWindow() override {
        calls.emplace_back("closeWindow");
        ++closes;
    }

    void postToWindow(std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(task));
        cv_.notify_all();
    }
    // Timers run on the window's own virtual clock: they wait until advanceMs() reaches
    // them, or runTimers() lets them all expire. Their delays are recorded.
    void runAfter(int ms, std::function<void()> task) override {
        calls.emplace_back("runAfter");
        timerDelays.push_back(ms);
        timers_.push_back({nowMs_ + ms, std::move(task)});
    }
    // Moves the window's clock on by `ms`, running each timer that falls due on the way,
    // earliest first (in the order they were set when due together).
    void advanceMs(int ms) {
        const int64_t until = nowMs_ + ms;
        for (;;) {
            auto next =
                std::min_element(timers_.begin(), timers_.end(),
                                 [](const auto& a, const auto& b) { return a.due < b.due; });
            if (next == timers_.end() || next->due > until) break;
            nowMs_ = next->due;
            std::function<void()> task = std::move(next->task);
            timers_.erase(next);
            task();
        }
        nowMs_ = until;
    }
    void runTimers() {
        while (!timers_.empty()) {
            const auto last =
                std::max_element(timers_.begin(), timers_.end(),
                                 [](const auto& a, const auto& b) { return a.due < b.due; });
            advanceMs(static_cast<int>(last->due - nowMs_));
        }
    }
    std::size_t pendingTimers() const { return timers_.size(); }

    void workerProgress(int position) override {
        std::unique_lock lock(mutex_);
        progress_.push_back(position);
        if (!holdWorker_) return;
        workerHeld_ = true;
        cv_.notify_all();
        cv_.wait(lock, [this] { return !holdWorker_; });
        workerHeld_ = false;
    }
    void workerStage(UpdateStage stage) override {
        std::lock_guard lock(mutex_);
        stages_.push_back(std::to_string(static_cast<int>(stage)) + " " +
                          std::string(stageText(stage)));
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

    bool startEnabled() const { return controls.startEnabled.value_or(false); }

  private:
    void set(const char* call, std::string& field, std::string_view text) {
        calls.emplace_back(call);
        field = text;
    }
    template <typename T>
    void flag(const char* call, T& field, bool on) {
        calls.emplace_back(call);
        field = on;
    }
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
    struct Timer {
        int64_t due;
        std::function<void()> task;
    };
    std::deque<Timer> timers_;  // UI thread only
    int64_t nowMs_ = 0;
    std::vector<int> progress_;
    std::vector<std::string> stages_;
    std::vector<std::string> workerBoxes_;
    bool holdWorker_ = false;
    bool workerHeld_ = false;
};

}  // namespace kzisp::test
