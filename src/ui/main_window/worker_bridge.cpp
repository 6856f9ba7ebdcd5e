// The worker's calls, queued onto the UI thread. Progress and stage are fire-and-forget;
// a message box blocks the worker until the user has answered it on the UI thread.
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QProgressBar>
#include <QThread>

#include "ui/main_window/control_factory.h"
#include "ui/main_window/thread_handoff.h"
#include "ui/main_window/updater_window.h"

namespace kzisp {

namespace {

// Posts `task` to run on `window`'s thread, ordered after everything the caller did before.
template <typename Task>
void post(UpdaterWindow* window, void* token, Task task) {
    // The release here and the acquire inside the lambda use the same token, so the task sees
    // everything the caller wrote before posting.
    handOffRelease(token);
    // A queued call returns at once; the lambda runs later from the window's event loop, in the
    // order tasks were posted.
    QMetaObject::invokeMethod(
        window,
        [token, task = std::move(task)]() mutable {
            handOffAcquire(token);
            task();
        },
        Qt::QueuedConnection);
}

}  // namespace

void UpdaterWindow::postToWindow(std::function<void()> task) {
    // The window itself serves as the hand-off token, as in workerProgress and workerStage.
    post(this, this, std::move(task));
}

void UpdaterWindow::workerProgress(int position) {
    // The position is captured by value, so the bar shows the value from the moment of the call
    // even if the worker has moved on.
    post(this, this, [this, position] { progress_->setValue(position); });
}

void UpdaterWindow::workerStage(UpdateStage stage) {
    post(this, this, [this, stage] { setControlText(Control::Stage, stageText(stage)); });
}

MessageBoxAnswer UpdaterWindow::workerMessageBox(std::string_view text, std::string_view caption,
                                                 MessageBoxButtons buttons) {
    const auto ask = [this, text, caption, buttons] {
        // Yes/No without a box responder goes to a standard question box; every other case goes
        // through messageBox.
        if (buttons == MessageBoxButtons::YesNo && !boxResponder_) {
            const auto reply = QMessageBox::question(nullptr, toQString(caption), toQString(text),
                                                     QMessageBox::Yes | QMessageBox::No);
            return reply == QMessageBox::Yes ? MessageBoxAnswer::Yes : MessageBoxAnswer::No;
        }
        // Yes/No is shown as OK/Cancel: OK answers Yes, anything else No. A plain OK box answers
        // Ok whatever the user pressed.
        const BoxStyle style =
            buttons == MessageBoxButtons::YesNo ? BoxStyle::OkCancel : BoxStyle::OkExclamation;
        const BoxAnswer answer = messageBox(text, caption, style);
        if (buttons == MessageBoxButtons::Ok) return MessageBoxAnswer::Ok;
        return answer == BoxAnswer::Ok ? MessageBoxAnswer::Yes : MessageBoxAnswer::No;
    };
    // On the UI thread the box runs directly, because a blocking queued call to the object's own
    // thread would deadlock.
    if (QThread::currentThread() == thread()) return ask();
    MessageBoxAnswer answer = MessageBoxAnswer::No;
    // The worker waits until ask() has run, so the by-reference capture of answer and the views of
    // text and caption stay valid; the release/acquire pairs carry answer across the threads both
    // ways.
    handOffRelease(&answer);
    QMetaObject::invokeMethod(
        this,
        [&] {
            handOffAcquire(&answer);
            answer = ask();
            handOffRelease(&answer);
        },
        Qt::BlockingQueuedConnection);
    handOffAcquire(&answer);
    return answer;
}

}  // namespace kzisp
