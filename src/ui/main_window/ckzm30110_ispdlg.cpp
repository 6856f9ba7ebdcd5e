#include "ui/main_window/ckzm30110_ispdlg.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QWindow>

#include "catalogue/chip_catalogue.h"
#include "catalogue/device_defaults.h"
#include "files/version_text.h"
#include "ui/controls/c_button_ex.h"
#include "ui/dialogs/c_about_dlg.h"
#include "ui/dialogs/c_device_list.h"
#include "ui/dialogs/c_rolling_code_dlg.h"
#include "ui/dialogs/chip_list.h"
#include "ui/main_window/control_factory.h"

namespace kzisp {

namespace {

constexpr const char* kAboutItem = "About kzisp...";

}  // namespace

CKZM30110_ISPDlg::CKZM30110_ISPDlg(DialogServices services, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint) {
    setFixedSize(kWindowWidth, kWindowHeight);
    createControls();
    connectHandlers();
    deviceList_ = new CDevice_List(this);
    chipList_ = new Chip_List(this);
    setProgressColor({0, 255, 0});
    controller_ = std::make_unique<UpdateController>(ControllerServices{
        *this, services.backend, services.clock, services.broadcaster, services.power,
        std::move(services.tempFolder), services.resources, "kzisp"});
}

CKZM30110_ISPDlg::~CKZM30110_ISPDlg() {
    OnDestroy();
    // A running worker reports to this window until its last act: the controller joins it
    // while every control is still here.
    controller_.reset();
}

void CKZM30110_ISPDlg::createControls() {
    for (const ControlSpec& spec : MainWindowControls()) {
        QWidget* widget = CreateControl(spec, this);
        const PixelRect r = ToPixels(spec.rect);
        widget->setGeometry(r.x, r.y, r.width, r.height);
        widget->setVisible(spec.visible);
        widget->installEventFilter(this);
        controls_[spec.id] = widget;
        if (spec.color) setTextColor(spec.id, *spec.color);
    }
    progress_ = static_cast<QProgressBar*>(controls_.at(kIdProgress));
    deviceTypeGroup_ = new QButtonGroup(this);
    for (int id : {kIdIspDevice, kIdCustomerDevice})
        deviceTypeGroup_->addButton(static_cast<QAbstractButton*>(controls_.at(id)), id);
    securityGroup_ = new QButtonGroup(this);
    for (int id : {kIdCs0, kIdCs1, kIdCs2, kIdCs3})
        securityGroup_->addButton(static_cast<QAbstractButton*>(controls_.at(id)), id);
}

void CKZM30110_ISPDlg::connectHandlers() {
    const auto onClick = [this](int id, auto handler) {
        // The skinned Start and exit buttons act on the press.
        if (auto* pressed = qobject_cast<CButtonEx*>(controls_.at(id))) {
            connect(pressed, &CButtonEx::commandPressed, this, handler);
            return;
        }
        auto* button = static_cast<QAbstractButton*>(controls_.at(id));
        connect(button, &QAbstractButton::clicked, this, handler);
    };
    onClick(kIdStart, [this] { controller_->OnStart(); });
    onClick(kIdLoadFile, [this] { controller_->LoadFirmwareForChip(); });
    onClick(kIdExit, [this] { controller_->OnExit(); });
    onClick(kIdClose, [this] { controller_->OnExit(); });
    onClick(kIdDeviceInfo, [this] { controller_->OnGetDeviceInfo(); });
    onClick(kIdSetRollingCode, [this] { OnSetRollingCode(); });
    onClick(kIdIspDevice, [this] {
        setText(kIdVid, kDefaultVidText);
        setText(kIdPid, kDefaultPidText);
        // Only the VID/PID bit changes; the stage and the rest stay as they are.
        controller_->setUiVidPid(false);
    });
    onClick(kIdCustomerDevice, [this] { controller_->setUiVidPid(true); });
    for (int level = 0; level < 4; ++level) {
        onClick(kIdCs0 + level, [this, level] { controller_->setCodeSecurityLevel(level); });
    }
}

bool CKZM30110_ISPDlg::OnInitDialog() {
    setWindowTitle(QString());
    return controller_->OnInitDialog();
}

int CKZM30110_ISPDlg::runModal() {
    if (!OnInitDialog()) {
        OnDestroy();
        return result();
    }
    const int code = exec();
    OnDestroy();
    return code;
}

void CKZM30110_ISPDlg::OnDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    controller_->OnDestroy();
}

QWidget* CKZM30110_ISPDlg::control(int id) const {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

const QFont& CKZM30110_ISPDlg::font(FontSlot slot) const {
    const auto it = fonts_.find(slot);
    return it == fonts_.end() ? QWidget::font() : it->second;
}

void CKZM30110_ISPDlg::showAbout() {
    CAboutDlg about(ToQString(ProgramVersionText()), windowIcon(), this);
    about.exec();
}

void CKZM30110_ISPDlg::OnSetRollingCode() {
    // The file and the chip name belong to a running worker until its result is in.
    if (controller_->updateRunning()) return;
    const std::string& chip = controller_->takeChipListChoice();
    const int32_t family = ChipRecordDefaults().at(LookupChipIndex(chip)).family;
    // A family without a rolling code gets a dialog without boxes.
    const int32_t known = family >= 0 && family <= 2 ? family : -1;
    CRollingCodeDlg dialog(RollingCodeDialogModel::load(known, controller_->rollingCodeFile()),
                           this);
    dialog.exec();
}

void CKZM30110_ISPDlg::paintEvent(QPaintEvent*) {
    if (background_.isNull()) return;
    QPainter painter(this);
    painter.drawPixmap(rect(), background_);
}

// Any spot not covered by a control drags the window.
void CKZM30110_ISPDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QDialog::mousePressEvent(event);
    if (windowHandle() != nullptr && windowHandle()->startSystemMove()) return;
    dragging_ = true;
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CKZM30110_ISPDlg::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - dragOffset_);
}

void CKZM30110_ISPDlg::mouseReleaseEvent(QMouseEvent*) {
    dragging_ = false;
}

void CKZM30110_ISPDlg::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(kAboutItem, this, &CKZM30110_ISPDlg::showAbout);
    menu.exec(event->globalPos());
}

bool CKZM30110_ISPDlg::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease)
        return handleKey(static_cast<QKeyEvent*>(event));
    return QDialog::eventFilter(watched, event);
}

void CKZM30110_ISPDlg::keyPressEvent(QKeyEvent* event) {
    if (!handleKey(event)) QDialog::keyPressEvent(event);
}

// Enter starts an update only while Start is enabled; Enter, Escape and Space never reach a
// button or the dialog, so Escape cannot close it and Space cannot press a focused button.
bool CKZM30110_ISPDlg::handleKey(QKeyEvent* event) {
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (!enter && key != Qt::Key_Escape && key != Qt::Key_Space) return false;
    if (enter && event->type() == QEvent::KeyPress && controls_.at(kIdStart)->isEnabled())
        controller_->OnStart();
    event->accept();
    return true;
}

// The system's close (Alt+F4) ends the dialog without the exit broadcast, but never under
// a running worker, which still uses the window.
void CKZM30110_ISPDlg::closeEvent(QCloseEvent* event) {
    if (controller_->updateRunning()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CKZM30110_ISPDlg::reject() {
    if (controller_->updateRunning()) return;
    QDialog::reject();
}

}  // namespace kzisp
