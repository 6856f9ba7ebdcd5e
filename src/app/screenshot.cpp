#include "app/screenshot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/chip_list_dialog.h"
#include "ui/dialogs/device_list_dialog.h"
#include "ui/dialogs/rolling_code_dialog.h"
#include "ui/main_window/updater_window.h"

namespace kzisp {

namespace {

constexpr int kSettleMs = 400;
constexpr int kPollMs = 20;
constexpr int kGiveUpMs = 30000;

// What the program's exit code reports: a scene armed but without its picture failed.
struct Outcome {
    bool armed = false;
    bool saved = false;
    bool failed = false;
};
Outcome outcome;

// One step of a scene, asked again at every poll until it says it is done.
struct Step {
    std::string what;  // for the message when a scene gets stuck
    std::function<bool()> done;
};

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

template <class T>
T* modal() {
    auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
    return widget != nullptr && widget->isVisible() ? widget : nullptr;
}

bool save(QWidget* widget, const QString& path) {
    if (widget == nullptr || !widget->grab().save(path)) return false;
    outcome.saved = true;
    return true;
}

// A left click as the mouse makes it, so the list's own click handling runs.
void clickItem(QListWidget* list, QListWidgetItem* item) {
    list->scrollToItem(item);
    const QPoint at = list->visualItemRect(item).center();
    const QPointF global(list->viewport()->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &release);
}

class SceneRun : public QObject {
  public:
    SceneRun(UpdaterWindow& window, QString path) : QObject(&window), window_(window) {
        path_ = std::move(path);
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
    }

    void add(std::string what, std::function<bool()> done) {
        steps_.push_back({std::move(what), std::move(done)});
    }
    void start() {
        clock_.start();
        timer_.start(kPollMs);
    }

    // Steps every scene is made of.
    void wait(int ms) {
        auto started = std::make_shared<QElapsedTimer>();
        add("a pause", [started, ms] {
            if (!started->isValid()) started->start();
            return started->elapsed() >= ms;
        });
    }
    // Runs `action` from the event loop, so a modal dialog it opens does not stop the scene.
    void later(std::string what, std::function<void()> action) {
        add(std::move(what), [this, action] {
            QTimer::singleShot(0, &window_, action);
            return true;
        });
    }
    void grab(std::function<QWidget*()> widget) {
        add("the picture", [this, widget] {
            if (!save(widget(), path_)) fail("cannot write " + path_.toStdString());
            return true;
        });
    }
    void until(std::string what, std::function<bool()> condition) {
        add(std::move(what), std::move(condition));
    }
    void end() {
        add("the end", [this] {
            window_.done(0);
            return true;
        });
    }
    // Ends the scene without its picture, at the next poll when no update runs (its worker
    // may still ask the window something, and the program waits for the worker as it ends).
    void fail(const std::string& why) {
        std::cerr << "kzisp: screenshot: " << why << '\n';
        outcome.failed = true;
        failed_ = true;
        failedAt_.start();
    }

    UpdaterWindow& window() { return window_; }
    const QString& path() const { return path_; }

  private:
    void poll() {
        if (failed_) return endAfterFailure();
        while (!failed_ && next_ < steps_.size() && steps_[next_].done()) ++next_;
        if (failed_) return;
        if (next_ == steps_.size()) return timer_.stop();
        if (clock_.elapsed() >= kGiveUpMs) fail("gave up waiting for " + steps_[next_].what);
    }

    void endAfterFailure() {
        if (window_.controller().updateRunning()) {
            if (failedAt_.elapsed() < kGiveUpMs) return;
            // The update's waits are bounded; one that outlasts them is stuck for good.
            std::cerr << "kzisp: screenshot: the running update did not end\n";
            std::_Exit(1);
        }
        timer_.stop();
        // The dialogs the scene opened run event loops of their own above the window's, and
        // closing the window alone would leave the program waiting in them: every loop is
        // told to end, and any opened from now on ends at once.
        QCoreApplication::exit(1);
    }

    UpdaterWindow& window_;
    QString path_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    QTimer timer_;
    QElapsedTimer clock_;
    bool failed_ = false;
    QElapsedTimer failedAt_;
};

bool idle(UpdaterWindow& window) {
    return !window.controller().updateRunning() && !window.controller().busy();
}

void resultScene(SceneRun& run) {
    UpdaterWindow& window = run.window();
    // A package that closes the window after its result is pictured as it closes.
    QObject::connect(&window, &QDialog::finished, &run, [&run] {
        if (!outcome.saved && !save(&run.window(), run.path()))
            run.fail("cannot write " + run.path().toStdString());
    });
    run.add("Start", [&window] {
        window.controller().startUpdate();
        return true;
    });
    run.until("the result", [&window] { return idle(window); });
    run.wait(kSettleMs);
    run.grab([&window] { return &window; });
    run.end();
}

void progressScene(SceneRun& run) {
    UpdaterWindow& window = run.window();
    auto* bar = static_cast<QProgressBar*>(window.control(Control::Progress));
    // Grabbed as the bar first reaches 30 %, not at the next poll, which could come a step
    // or two later: the same picture on every run.
    QObject::connect(bar, &QProgressBar::valueChanged, &run, [&run, &window](int value) {
        if (value < 30 || value >= 90 || outcome.saved || outcome.failed) return;
        if (!save(&window, run.path())) run.fail("cannot write " + run.path().toStdString());
    });
    run.later("Start", [&window] { window.controller().startUpdate(); });
    run.until("the bar part way", [] { return outcome.saved; });
    run.until("the result", [&window] { return idle(window); });
    run.end();
}

void deviceListScene(SceneRun& run) {
    UpdaterWindow& window = run.window();
    run.later("Start", [&window] { window.controller().startUpdate(); });
    run.until("the device list", [] { return modal<DeviceListDialog>() != nullptr; });
    run.wait(kSettleMs);
    run.grab([] { return modal<DeviceListDialog>(); });
    run.later("Cancel", [] { modal<DeviceListDialog>()->reject(); });
    run.until("the window to be idle",
              [&window] { return modal<DeviceListDialog>() == nullptr && idle(window); });
    run.end();
}

// Load File up to the chip list, with `chip` clicked.
void chooseChip(SceneRun& run, const QString& chip) {
    UpdaterWindow& window = run.window();
    run.later("Load File", [&window] { window.controller().loadFirmware(); });
    run.until("the chip list", [] { return modal<ChipListDialog>() != nullptr; });
    // The list is whole once it shows.
    run.until("chip " + chip.toStdString(), [&run, chip] {
        ChipListDialog* list = modal<ChipListDialog>();
        const QList<QListWidgetItem*> items = list->list()->findItems(chip, Qt::MatchExactly);
        if (items.isEmpty()) {
            run.fail("the chip list has no chip '" + chip.toStdString() + "'");
            return false;
        }
        clickItem(list->list(), items.front());
        return true;
    });
    run.wait(kSettleMs);
}

void chipListScene(SceneRun& run, const QString& chip) {
    chooseChip(run, chip);
    run.grab([] { return modal<ChipListDialog>(); });
    run.later("Cancel", [] { modal<ChipListDialog>()->reject(); });
    run.end();
}

void rollingCodeScene(SceneRun& run, const QString& chip, const QString& file) {
    UpdaterWindow& window = run.window();
    chooseChip(run, chip);
    run.add("OK", [] {
        modal<ChipListDialog>()->okButton()->click();
        return true;
    });
    run.until("the file chooser", [] { return modal<QFileDialog>() != nullptr; });
    // The chooser's file name field takes the keyboard focus once its window is active, and
    // selectFile leaves a focused field as it is (the user is typing there): whether the name
    // arrived hung on when the window server's focus event came. So the pause lets the focus
    // come, the same on every run, and the field is then let go of before the name is set.
    run.wait(kSettleMs);
    run.add("the firmware file", [&run, file] {
        if (!QFileInfo(file).isFile()) {
            run.fail("no firmware file " + file.toStdString());
            return false;
        }
        QFileDialog* chooser = modal<QFileDialog>();
        if (QWidget* focused = chooser->focusWidget()) focused->clearFocus();
        chooser->selectFile(file);
        const QString wanted = QFileInfo(file).absoluteFilePath();
        const QStringList chosen = chooser->selectedFiles();
        if (chosen.size() != 1 || QFileInfo(chosen.front()).absoluteFilePath() != wanted) {
            run.fail("the file chooser did not take " + wanted.toStdString() + " (it holds " +
                     chosen.join(", ").toStdString() + ")");
            return false;
        }
        // What the chooser's Open button does.
        QMetaObject::invokeMethod(chooser, "accept", Qt::QueuedConnection);
        return true;
    });
    run.until("the file chooser to close", [] { return modal<QFileDialog>() == nullptr; });
    run.until("Set Rolling Code enabled", [&window] {
        // The window itself runs modally: it is the top one again once the chooser is gone.
        return QApplication::activeModalWidget() == &window &&
               window.control(Control::SetRollingCode)->isEnabled();
    });
    run.later("Set Rolling Code", [&window] { window.controller().setRollingCode(); });
    run.until("the rolling-code dialog", [] { return modal<RollingCodeDialog>() != nullptr; });
    run.wait(kSettleMs);
    run.grab([] { return modal<RollingCodeDialog>(); });
    run.later("Cancel", [] { modal<RollingCodeDialog>()->reject(); });
    run.end();
}

void aboutScene(SceneRun& run) {
    UpdaterWindow& window = run.window();
    run.later("About", [&window] { window.showAbout(); });
    run.until("the About box", [] { return modal<AboutDialog>() != nullptr; });
    run.wait(kSettleMs);
    run.grab([] { return modal<AboutDialog>(); });
    run.later("OK", [] { modal<AboutDialog>()->accept(); });
    run.end();
}

bool buildScene(SceneRun& run, std::string scene) {
    if (env("KZISP_SCREENSHOT_START") == "1") scene = "result";
    const QString chip = QString::fromStdString(env("KZISP_SCREENSHOT_CHIP"));
    const QString file = QString::fromLocal8Bit(env("KZISP_SCREENSHOT_FILE"));
    UpdaterWindow& window = run.window();
    // The window shows before the device has settled; every scene begins after that check.
    run.until("the first device check",
              [&window] { return window.controller().presenceChecksPending() == 0; });
    run.wait(kSettleMs);
    if (scene.empty() || scene == "idle") {
        run.grab([&window] { return &window; });
        run.end();
    } else if (scene == "result") {
        resultScene(run);
    } else if (scene == "progress") {
        progressScene(run);
    } else if (scene == "device-list") {
        deviceListScene(run);
    } else if (scene == "chip-list") {
        chipListScene(run, chip);
    } else if (scene == "rolling-code") {
        rollingCodeScene(run, chip, file);
    } else if (scene == "about") {
        aboutScene(run);
    } else {
        return false;
    }
    return true;
}

}  // namespace

void armScreenshot(UpdaterWindow& window) {
    const std::string file = env("KZISP_SCREENSHOT");
    if (file.empty()) return;
    outcome.armed = true;
    // Boxes would wait for a user who is not there: they are answered OK.
    window.setBoxResponder(
        [](std::string_view, std::string_view, BoxStyle) { return BoxAnswer::Ok; });
    auto* run = new SceneRun(window, QString::fromLocal8Bit(file));
    const std::string scene = env("KZISP_SCREENSHOT_SCENE");
    if (!buildScene(*run, scene)) {
        std::cerr << "kzisp: KZISP_SCREENSHOT_SCENE: unknown scene " << scene << '\n';
        run->end();
    }
    run->start();
}

bool screenshotFailed() {
    return outcome.armed && (outcome.failed || !outcome.saved);
}

}  // namespace kzisp
