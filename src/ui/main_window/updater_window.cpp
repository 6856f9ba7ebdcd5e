#include "ui/main_window/updater_window.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QListWidget>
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

namespace {

// The widget of `control` as the class its kind in the layout table makes. Another class
// is a fault of the table, found at the first start, never a widget used as what it is not.
template <typename Widget>
Widget* as(const std::array<QWidget*, kControlCount>& controls, Control control) {
    auto* widget = qobject_cast<Widget*>(controls[static_cast<std::size_t>(control)]);
    if (widget == nullptr)
        qFatal("control %d of the layout table is not the widget the window takes it for",
               controlSpec(control).resourceId);
    return widget;
}

}  // namespace

void UpdaterWindow::createControls() {
    for (const ControlSpec& spec : mainWindowControls()) {
        QWidget* widget = createControl(spec, this);
        const PixelRect r = toPixels(spec.rect);
        widget->setGeometry(r.x, r.y, r.width, r.height);
        widget->setVisible(spec.visible);
        widget->installEventFilter(this);
        controls_[static_cast<std::size_t>(spec.control)] = widget;
        if (spec.color) setTextColor(spec.control, *spec.color);
    }
    start_ = as<PressActionButton>(controls_, Control::Start);
    exit_ = as<PressActionButton>(controls_, Control::Exit);
    close_ = as<HoverButton>(controls_, Control::Close);
    loadFile_ = as<HoverButton>(controls_, Control::LoadFile);
    setRollingCode_ = as<HoverButton>(controls_, Control::SetRollingCode);
    version_ = as<SingleLineLabel>(controls_, Control::VersionLabel);
    progress_ = as<QProgressBar>(controls_, Control::Progress);
    log_ = as<QListWidget>(controls_, Control::Log);
    loadFile_->setIcons(loadFileIcon());
    setRollingCode_->setIcons(rollingCodeIcon());
    version_->setLabelText(toQString(programVersionText()));
    deviceTypeGroup_ = new QButtonGroup(this);
    for (Control radio : {Control::IspDevice, Control::CustomerDevice})
        deviceTypeGroup_->addButton(as<QAbstractButton>(controls_, radio));
    securityGroup_ = new QButtonGroup(this);
    for (Control radio : kSecurityLevelControls)
        securityGroup_->addButton(as<QAbstractButton>(controls_, radio));
}

void UpdaterWindow::connectHandlers() {
    const auto onClick = [this](Control control, auto handler) {
        // The skinned Start and exit buttons act on the press.
        if (auto* pressed = qobject_cast<PressActionButton*>(this->control(control))) {
            connect(pressed, &PressActionButton::commandPressed, this, handler);
            return;
        }
        connect(as<QAbstractButton>(controls_, control), &QAbstractButton::clicked, this, handler);
    };
    onClick(Control::Start, [this] { controller_->startUpdate(); });
    onClick(Control::LoadFile, [this] { controller_->loadFirmware(); });
    onClick(Control::Exit, [this] { controller_->requestExit(); });
    onClick(Control::Close, [this] { controller_->requestExit(); });
    onClick(Control::DeviceInfo, [this] { controller_->queryDeviceInfo(); });
    onClick(Control::SetRollingCode, [this] { controller_->setRollingCode(); });
    onClick(Control::IspDevice, [this] { controller_->chooseIspDevice(); });
    onClick(Control::CustomerDevice, [this] { controller_->chooseCustomerDevice(); });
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

QWidget* UpdaterWindow::control(Control control) const {
    return controls_[static_cast<std::size_t>(control)];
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
    if (enter && event->type() == QEvent::KeyPress && start_->isEnabled())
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
