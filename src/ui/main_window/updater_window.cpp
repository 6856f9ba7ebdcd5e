#include "ui/main_window/updater_window.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QWindow>
#include <utility>

#include "files/version_text.h"
#include "ui/controls/button_icons.h"
#include "ui/controls/hover_button.h"
#include "ui/controls/press_action_button.h"
#include "ui/controls/single_line_label.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/chip_list_dialog.h"
#include "ui/dialogs/device_list_dialog.h"
#include "ui/main_window/control_factory.h"

namespace kzisp {

namespace {

constexpr const char* kAboutItem = "About kzisp...";

}  // namespace

UpdaterWindow::UpdaterWindow(WindowServices services, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint) {
    setFixedSize(kWindowWidth, kWindowHeight);
    createControls();
    connectHandlers();
    deviceList_ = new DeviceListDialog(this);
    chipList_ = new ChipListDialog(this);
    setProgressColor({0, 255, 0});
    controller_ = std::make_unique<UpdateController>(ControllerServices{
        *this, services.backend, services.clock, services.broadcaster, services.power,
        std::move(services.tempFolder), services.resources, std::string(kProgramName)});
}

UpdaterWindow::~UpdaterWindow() {
    shutDown();
    // A running worker reports to this window until its last act: the controller joins it
    // while every control is still here.
    controller_.reset();
}

void UpdaterWindow::createControls() {
    for (const ControlSpec& spec : mainWindowControls()) {
        QWidget* widget = createControl(spec, this);
        const PixelRect r = toPixels(spec.rect);
        widget->setGeometry(r.x, r.y, r.width, r.height);
        widget->setVisible(spec.visible);
        widget->installEventFilter(this);
        controls_[spec.id] = widget;
        if (spec.color) setTextColor(spec.id, *spec.color);
    }
    static_cast<HoverButton*>(controls_.at(kIdLoadFile))->setIcons(loadFileIcon());
    static_cast<HoverButton*>(controls_.at(kIdSetRollingCode))->setIcons(rollingCodeIcon());
    static_cast<SingleLineLabel*>(controls_.at(kIdVersionLabel))
        ->setLabelText(toQString(programVersionText()));
    progress_ = static_cast<QProgressBar*>(controls_.at(kIdProgress));
    deviceTypeGroup_ = new QButtonGroup(this);
    for (int id : {kIdIspDevice, kIdCustomerDevice})
        deviceTypeGroup_->addButton(static_cast<QAbstractButton*>(controls_.at(id)), id);
    securityGroup_ = new QButtonGroup(this);
    for (int id : kSecurityLevelControls)
        securityGroup_->addButton(static_cast<QAbstractButton*>(controls_.at(id)), id);
}

void UpdaterWindow::connectHandlers() {
    const auto onClick = [this](int id, auto handler) {
        // The skinned Start and exit buttons act on the press.
        if (auto* pressed = qobject_cast<PressActionButton*>(controls_.at(id))) {
            connect(pressed, &PressActionButton::commandPressed, this, handler);
            return;
        }
        auto* button = static_cast<QAbstractButton*>(controls_.at(id));
        connect(button, &QAbstractButton::clicked, this, handler);
    };
    onClick(kIdStart, [this] { controller_->startUpdate(); });
    onClick(kIdLoadFile, [this] { controller_->loadFirmware(); });
    onClick(kIdExit, [this] { controller_->requestExit(); });
    onClick(kIdClose, [this] { controller_->requestExit(); });
    onClick(kIdDeviceInfo, [this] { controller_->queryDeviceInfo(); });
    onClick(kIdSetRollingCode, [this] { controller_->setRollingCode(); });
    onClick(kIdIspDevice, [this] { controller_->chooseIspDevice(); });
    onClick(kIdCustomerDevice, [this] { controller_->chooseCustomerDevice(); });
    for (int level = 0; level < 4; ++level) {
        onClick(kSecurityLevelControls[static_cast<std::size_t>(level)],
                [this, level] { controller_->setCodeSecurityLevel(level); });
    }
}

bool UpdaterWindow::startUp() {
    setWindowTitle(QString());
    return controller_->startUp();
}

int UpdaterWindow::runModal() {
    if (!startUp()) {
        shutDown();
        return result();
    }
    const int code = exec();
    shutDown();
    return code;
}

void UpdaterWindow::shutDown() {
    if (shutDownDone_) return;
    shutDownDone_ = true;
    controller_->shutDown();
}

void UpdaterWindow::runAfter(int ms, std::function<void()> task) {
    // Owned by the window: a timer still pending when it goes never fires.
    QTimer::singleShot(ms, this, std::move(task));
}

QWidget* UpdaterWindow::control(int id) const {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

void UpdaterWindow::showAbout() {
    AboutDialog about(toQString(programVersionText()), windowIcon(), this);
    about.exec();
}

void UpdaterWindow::paintEvent(QPaintEvent*) {
    if (!background_.isNull()) {
        QPainter painter(this);
        painter.drawPixmap(rect(), background_);
    }
    if (firstFrameHook_) std::exchange(firstFrameHook_, nullptr)();
}

// Any spot not covered by a control drags the window.
void UpdaterWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QDialog::mousePressEvent(event);
    if (windowHandle() != nullptr && windowHandle()->startSystemMove()) return;
    dragging_ = true;
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void UpdaterWindow::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - dragOffset_);
}

void UpdaterWindow::mouseReleaseEvent(QMouseEvent*) {
    dragging_ = false;
}

void UpdaterWindow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(kAboutItem, this, &UpdaterWindow::showAbout);
    menu.exec(event->globalPos());
}

bool UpdaterWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease)
        return handleKey(static_cast<QKeyEvent*>(event));
    return QDialog::eventFilter(watched, event);
}

void UpdaterWindow::keyPressEvent(QKeyEvent* event) {
    if (!handleKey(event)) QDialog::keyPressEvent(event);
}

// Enter starts an update only while Start is enabled; Enter, Escape and Space never reach a
// button or the window, so Escape cannot close it and Space cannot press a focused button.
bool UpdaterWindow::handleKey(QKeyEvent* event) {
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (!enter && key != Qt::Key_Escape && key != Qt::Key_Space) return false;
    if (enter && event->type() == QEvent::KeyPress && controls_.at(kIdStart)->isEnabled())
        controller_->startUpdate();
    event->accept();
    return true;
}

// The system's close (Alt+F4) ends the window without the exit broadcast, but never under
// a running worker, which still uses the window.
void UpdaterWindow::closeEvent(QCloseEvent* event) {
    if (controller_->updateRunning()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void UpdaterWindow::reject() {
    if (controller_->updateRunning()) return;
    QDialog::reject();
}

}  // namespace kzisp
