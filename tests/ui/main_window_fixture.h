// The main window over the controller on a simulated chip in virtual time, with the Qt
// event loop as the UI thread: what the window tests share.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "image/embedded_package.h"
#include "services/desktop_services.h"
#include "stored_zip_writer.h"
#include "support/engine_harness.h"
#include "support/recording_broadcaster.h"
#include "ui/controls/transparent_label.h"
#include "ui/main_window/updater_window.h"

namespace kzisp::test {

namespace fs = std::filesystem;

// Reports mains power on every call.
class MainsPower final : public PowerStatus {
  public:
    PowerSource powerSource() override { return PowerSource::Mains; }
};

// The window, recording what the worker sends on its way to the UI thread.
class RecordingWindow final : public UpdaterWindow {
  public:
    using UpdaterWindow::UpdaterWindow;
    // The stage text is appended under the mutex before the window's own handling, so the list
    // keeps the order in which stages were sent.
    void workerStage(UpdateStage stage) override {
        {
            std::lock_guard lock(mutex);
            stages.emplace_back(stageText(stage));
        }
        UpdaterWindow::workerStage(stage);
    }
    // Load File's answers: the chip list's choice and the chosen file (none: cancelled).
    std::optional<std::string> runChipList() override { return chipChoice; }
    // The dialog spec is ignored; the stored choice is returned every time.
    std::optional<fs::path> chooseFile(const FileDialogSpec&) override { return fileChoice; }

    // Guards stages, which workerStage appends to on the worker's side.
    std::mutex mutex;
    std::vector<std::string> stages;
    std::optional<std::string> chipChoice;
    std::optional<fs::path> fileChoice;
};

// The blue of 300 lies outside a byte, and the window tests expect its low byte, 44.
constexpr const char* kSettings =
    "ISPTitle=Updater\r\nISPStartMSG=Updating\r\nISPSuccessMSG=Done\r\nISPFailMSG=Failed\r\n"
    "ISPMSGFontColorR=10\r\nISPMSGFontColorG=20\r\nISPMSGFontColorB=300\r\n"
    "ISPMSGFontColorSize=20\r\nISPWarningMSG=Keep it plugged in\r\n";

class MainWindow : public ::testing::Test {
  protected:
    // A fresh folder per test, named by process id and test name, is cleared of leftovers and then
    // created.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        base_ = fs::temp_directory_path() /
                ("kzisp-ui-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(base_);
        fs::create_directories(base_);
    }
    void TearDown() override {
        // The window goes first, before the harness whose backend and clock it was given.
        window_.reset();
        chip_.reset();
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing during teardown.
        fs::remove_all(base_, ec);
    }

    // The window on a simulated chip of `spec`, with an embedded package for it.
    // With `packaged` false the plain program without a package.
    RecordingWindow& startUp(const std::string& spec, const std::string& settings,
                             bool packaged = true) {
        chip_ = std::make_unique<EngineHarness>(spec);
        // Must follow the harness's creation, because embed reads the chip's record, image and
        // config.
        if (packaged) embed(settings);
        window_ = std::make_unique<RecordingWindow>(
            WindowServices{chip_->backend, chip_->clock, broadcaster_, power_,
                           PrivateTempFolder(base_), packaged ? &resources_ : nullptr});
        // Each message box is recorded by its text and answered OK at once, so no box waits for a
        // user.
        window_->setBoxResponder([this](std::string_view text, std::string_view, BoxStyle) {
            boxes_.emplace_back(text);
            return BoxAnswer::Ok;
        });
        EXPECT_TRUE(window_->startUp());
        window_->QDialog::show();
        return *window_;
    }

    void embed(const std::string& settings) {
        // Only the first embeddedImageLimit(record) bytes of the chip's image are embedded.
        const std::size_t size = embeddedImageLimit(chip_->record());
        resources_.set(kResourceImage,
                       std::vector<uint8_t>(chip_->image.data.begin(),
                                            chip_->image.data.begin() + static_cast<long>(size)));
        resources_.set(kResourceChipName, encodeResourceText(chip_->config.chipName));
        // The settings are placed under a [UISettings] section and stored as the zip entry
        // Settings/UISettings.ini.
        const std::string ini = "[UISettings]\r\n" + settings;
        tools::StoredZipEntry entry;
        entry.name = "Settings/UISettings.ini";
        entry.data.assign(ini.begin(), ini.end());
        resources_.set(kResourceSettings, tools::writeStoredZip({entry}));
    }

    // Presses Start and runs the event loop until the worker's result has been handled.
    void runUpdate() {
        button(Control::Start)->click();
        ASSERT_TRUE(window_->controller().updateRunning());
        QElapsedTimer timer;
        timer.start();
        // The loop waits until the update is no longer running and the controller is no longer
        // busy. It handles events for up to 20 ms at a time and fails after 120 s of wall time.
        while (window_->controller().updateRunning() || window_->controller().busy()) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            ASSERT_LT(timer.elapsed(), 120000) << "the update never finished";
        }
        // A final pass handles whatever the last result posted.
        QApplication::processEvents();
    }

    void key(int k, Control target = Control::Start) {
        // The press and release go straight to the control, whatever has focus.
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(window_->control(target), &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
        QApplication::sendEvent(window_->control(target), &release);
    }

    QAbstractButton* button(Control id) {
        // The unchecked cast assumes that the control behind `id` is a button.
        return static_cast<QAbstractButton*>(window_->control(id));
    }
    TransparentLabel* transparent(Control id) {
        // Returns null when the control is not a TransparentLabel.
        return qobject_cast<TransparentLabel*>(window_->control(id));
    }
    QProgressBar* bar() { return static_cast<QProgressBar*>(window_->control(Control::Progress)); }
    QString labelText(Control id) { return static_cast<QLabel*>(window_->control(id))->text(); }

    fs::path base_;
    // The broadcaster, power and resources are declared before window_, so they outlive it.
    RecordingBroadcaster broadcaster_;
    MainsPower power_;
    ResourceStore resources_;
    std::unique_ptr<EngineHarness> chip_;
    std::unique_ptr<RecordingWindow> window_;
    std::vector<std::string> boxes_;
};

}  // namespace kzisp::test
