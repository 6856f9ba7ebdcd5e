// The main window over the controller: keys, the window after start-up, and whole updates
// on the simulated chip in virtual time with the Qt event loop as the UI thread.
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

#include "image/embedded_package.h"
#include "platform/desktop_services.h"
#include "stored_zip_writer.h"
#include "support/engine_harness.h"
#include "ui/controls/c_transparent_static.h"
#include "ui/main_window/ckzm30110_ispdlg.h"

namespace kzisp::test {
namespace {

namespace fs = std::filesystem;

class RecordingBroadcaster final : public StatusBroadcaster {
  public:
    void broadcast(uint32_t wParam, uint32_t lParam) override {
        std::lock_guard lock(mutex);
        calls.emplace_back(wParam, lParam);
    }
    std::mutex mutex;
    std::vector<std::pair<uint32_t, uint32_t>> calls;
};
class MainsPower final : public PowerStatus {
  public:
    int acLineStatus() override { return 1; }
};

// The window, recording what the worker sends on its way to the UI thread.
class RecordingDlg final : public CKZM30110_ISPDlg {
  public:
    using CKZM30110_ISPDlg::CKZM30110_ISPDlg;
    void workerStage(int stage, std::string_view text) override {
        {
            std::lock_guard lock(mutex);
            stages.emplace_back(text);
        }
        CKZM30110_ISPDlg::workerStage(stage, text);
    }
    std::mutex mutex;
    std::vector<std::string> stages;
};

constexpr const char* kSettings =
    "ISPTitle=Updater\r\nISPStartMSG=Updating\r\nISPSuccessMSG=Done\r\nISPFailMSG=Failed\r\n"
    "ISPMSGFontColorR=10\r\nISPMSGFontColorG=20\r\nISPMSGFontColorB=300\r\n"
    "ISPMSGFontColorSize=20\r\nISPWarningMSG=Keep it plugged in\r\n";

class MainWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        base_ = fs::temp_directory_path() /
                ("kzisp-ui-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(base_);
        fs::create_directories(base_);
    }
    void TearDown() override {
        window_.reset();
        chip_.reset();
        std::error_code ec;
        fs::remove_all(base_, ec);
    }

    // The window on a simulated chip of `spec`, with an embedded package for it.
    // With `packaged` false the plain program without a package.
    RecordingDlg& startUp(const std::string& spec, const std::string& settings,
                          bool packaged = true) {
        chip_ = std::make_unique<EngineHarness>(spec);
        if (packaged) embed(settings);
        window_ = std::make_unique<RecordingDlg>(
            DialogServices{chip_->backend, chip_->clock, broadcaster_, power_,
                           PrivateTempFolder(base_), packaged ? &resources_ : nullptr});
        window_->setBoxResponder([this](std::string_view text, std::string_view, BoxStyle) {
            boxes_.emplace_back(text);
            return BoxAnswer::Ok;
        });
        EXPECT_TRUE(window_->OnInitDialog());
        window_->QDialog::show();
        return *window_;
    }

    void embed(const std::string& settings) {
        const std::size_t size =
            std::min(EmbeddedImageLimit(chip_->record().family).value_or(0), kFirmwareImageSize);
        resources_.set(kResourceImage,
                       std::vector<uint8_t>(chip_->image.data.begin(),
                                            chip_->image.data.begin() + static_cast<long>(size)));
        resources_.set(kResourceChipName, EncodeResourceText(chip_->config.chipName));
        const std::string ini = "[UISettings]\r\n" + settings;
        tools::StoredZipEntry entry;
        entry.name = "Settings/UISettings.ini";
        entry.data.assign(ini.begin(), ini.end());
        resources_.set(kResourceSettings, tools::WriteStoredZip({entry}));
    }

    // Presses Start and runs the event loop until the worker's result has been handled.
    void runUpdate() {
        button(kIdStart)->click();
        ASSERT_TRUE(window_->controller().updateRunning());
        QElapsedTimer timer;
        timer.start();
        while (window_->controller().updateRunning() || window_->controller().busy()) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            ASSERT_LT(timer.elapsed(), 120000) << "the update never finished";
        }
        QApplication::processEvents();
    }

    void key(int k, int target = kIdStart) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(window_->control(target), &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
        QApplication::sendEvent(window_->control(target), &release);
    }

    QAbstractButton* button(int id) { return static_cast<QAbstractButton*>(window_->control(id)); }
    CTransparentStatic* transparent(int id) {
        return qobject_cast<CTransparentStatic*>(window_->control(id));
    }
    QProgressBar* bar() { return static_cast<QProgressBar*>(window_->control(kIdProgress)); }
    QString labelText(int id) { return static_cast<QLabel*>(window_->control(id))->text(); }

    fs::path base_;
    RecordingBroadcaster broadcaster_;
    MainsPower power_;
    ResourceStore resources_;
    std::unique_ptr<EngineHarness> chip_;
    std::unique_ptr<RecordingDlg> window_;
    std::vector<std::string> boxes_;
};

TEST_F(MainWindow, AfterStartUpShowsTheUserControlsAtTheirPlacesAndHidesTheRest) {
    RecordingDlg& w = startUp("KZM30220", kSettings);
    EXPECT_EQ(w.size(), QSize(533, 293));
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(w.windowTitle(), "Updater");

    struct Expected {
        int id;
        QRect rect;
    };
    // Dialog units turned into pixels, and the four skinned buttons at their pixel places.
    const Expected shown[] = {
        {kIdTitle, {29, 2, 446, 21}},      {kIdMessage, {38, 72, 456, 104}},
        {kIdWarning, {27, 163, 506, 41}},  {kIdWarning2, {27, 73, 500, 41}},
        {kIdProgress, {42, 205, 449, 18}}, {kIdStart, {66, 235, 158, 33}},
        {kIdExit, {300, 235, 158, 33}},    {kIdClose, {506, 5, 16, 16}},
    };
    for (const Expected& e : shown) {
        SCOPED_TRACE(e.id);
        EXPECT_TRUE(w.control(e.id)->isVisible());
        EXPECT_EQ(w.control(e.id)->geometry(), e.rect);
    }
    for (int id : std::initializer_list<int>{kIdLoadFile, kIdPassword, kIdVid, kIdPid, kIdStage,
                                             kIdLog, kIdDeviceInfo, kIdVersionLabel, kIdCs0,
                                             kIdEnableRollingCode, kIdIspDevice, kIdCustomerDevice,
                                             kIdInfoVid, kIdButton1, kIdButton2, 1003, 1021}) {
        EXPECT_FALSE(w.control(id)->isVisible()) << id;
    }
    EXPECT_TRUE(w.isChecked(kIdIspDevice));
    EXPECT_TRUE(w.isChecked(kIdCs0));
    EXPECT_EQ(w.text(kIdWarning), "Keep it plugged in");

    // Fonts B (warnings), C (Start) and D (message line, the configured height), all bold.
    EXPECT_EQ(w.control(kIdWarning)->font().pixelSize(), 15);
    EXPECT_EQ(w.control(kIdStart)->font().pixelSize(), 20);
    EXPECT_EQ(w.control(kIdMessage)->font().pixelSize(), 20);
    for (int id : {kIdWarning, kIdStart, kIdMessage})
        EXPECT_EQ(w.control(id)->font().weight(), QFont::Bold) << id;
    EXPECT_EQ(w.control(kIdTitle)->font().pixelSize(), 18);
    // The colour's low bytes: 300 shows as 44.
    EXPECT_EQ(transparent(kIdMessage)->textColor(), QColor(10, 20, 44));
    EXPECT_EQ(transparent(kIdTitle)->textColor(), QColor(224, 224, 224));
}

TEST_F(MainWindow, WithoutTheFontSizeKeyTheMessageLineKeepsTheDefaultHeight) {
    RecordingDlg& w = startUp("KZM30220", "ISPTitle=Updater\r\n");
    EXPECT_EQ(w.control(kIdMessage)->font().pixelSize(), QFont().pixelSize());
    EXPECT_EQ(w.control(kIdMessage)->font().weight(), QFont::Bold);
}

TEST_F(MainWindow, ThePlainProgramShowsLoadFile) {
    RecordingDlg& w = startUp("KZM30220", "", false);
    EXPECT_TRUE(w.control(kIdLoadFile)->isVisible());
    EXPECT_EQ(w.control(kIdLoadFile)->font().pixelSize(), 18);
    EXPECT_EQ(labelText(kIdMessage), "ISP Program");
}

TEST_F(MainWindow, DraggingTheBackgroundMovesTheWindowAndPressingAButtonDoesNot) {
    RecordingDlg& w = startUp("KZM30220", kSettings);
    w.move(100, 100);
    const auto drag = [](QWidget* target, QPoint from, QPoint by) {
        const QPoint global = target->mapToGlobal(from);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), QPointF(global), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(from + by), QPointF(global + by), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(from + by), QPointF(global + by),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    };
    drag(&w, {5, 280}, {40, 25});
    EXPECT_EQ(w.pos(), QPoint(140, 125));
    drag(w.control(kIdExit), {10, 10}, {40, 25});
    EXPECT_EQ(w.pos(), QPoint(140, 125));
}

TEST_F(MainWindow, EnterStartsOnlyWhileStartIsEnabledAndEscapeOrSpaceDoNothing) {
    RecordingDlg& w = startUp("KZM30220", kSettings);
    w.enable(kIdStart, false);
    key(Qt::Key_Return);
    EXPECT_FALSE(w.controller().updateRunning());

    key(Qt::Key_Escape);
    // Space would press the focused exit button, which ends the window.
    key(Qt::Key_Space, kIdExit);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&w, &escape);
    QApplication::processEvents();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.controller().updateRunning());

    w.enable(kIdStart, true);
    key(Qt::Key_Return);
    EXPECT_TRUE(w.controller().updateRunning());
    QElapsedTimer timer;
    timer.start();
    while (w.controller().updateRunning() && timer.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(w.controller().updateRunning());
}

TEST_F(MainWindow, EitherExitButtonBroadcastsOnceAndEndsTheWindow) {
    for (int id : {kIdExit, kIdClose}) {
        SCOPED_TRACE(id);
        broadcaster_.calls.clear();
        RecordingDlg& w = startUp("KZM30220", kSettings);
        button(id)->click();
        EXPECT_EQ(broadcaster_.calls, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}}));
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(w.result(), 1);
    }
}

TEST_F(MainWindow, AFullUpdateRunsThroughTheWindow) {
    RecordingDlg& w = startUp("KZM30220", kSettings);
    ASSERT_TRUE(button(kIdStart)->isEnabled());
    runUpdate();

    EXPECT_EQ(bar()->value(), 100);
    EXPECT_EQ(w.progressColor(), (Rgb{0, 255, 0}));
    std::vector<std::string> order;
    for (const std::string& s : w.stages)
        if (order.empty() || order.back() != s) order.push_back(s);
    EXPECT_EQ(order, (std::vector<std::string>{"Chip Erasing", "Programming"}));
    EXPECT_EQ(labelText(kIdStage).toStdString(), w.stages.back());
    EXPECT_EQ(labelText(kIdMessage), "Done");
    EXPECT_TRUE(button(kIdStart)->isEnabled());
    EXPECT_TRUE(chip_->flashHolds(0, chip_->chipLayout().checksumLength));
}

TEST_F(MainWindow, AFailureTurnsTheBarRedAndTheNextStartGreenAgain) {
    // The chip's password differs from the one the package carries.
    RecordingDlg& w = startUp("KZM30220:password=12345678", kSettings);
    runUpdate();
    EXPECT_EQ(w.progressColor(), (Rgb{255, 0, 0}));
    EXPECT_EQ(labelText(kIdMessage), "Failed");
    ASSERT_TRUE(button(kIdStart)->isEnabled());

    button(kIdStart)->click();
    EXPECT_EQ(w.progressColor(), (Rgb{0, 255, 0}));
    QElapsedTimer timer;
    timer.start();
    while (w.controller().updateRunning() && timer.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
}

}  // namespace
}  // namespace kzisp::test
