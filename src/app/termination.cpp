// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/termination.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace app {

namespace {

volatile std::sig_atomic_t requested = 0;
int signalPipe[2] = {-1, -1};

void OnSignal(int) {
    requested = 1;
    const char c = 1;
    // Non-blocking: with nobody reading (the shutdown is under way) a full pipe must not stop
    // the handler.
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &c, 1);
}

void CloseModal(QWidget* w) {
    if (auto* d = qobject_cast<QDialog*>(w))
        d->reject();
    else
        w->close();
}

// Once termination is asked for, a modal box that opens (code after a closed one may open the
// next) is closed from its own loop: rejecting it inside show() would be too early for exec().
class ModalCloser : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (requested && event->type() == QEvent::Show) {
            auto* d = qobject_cast<QDialog*>(watched);
            if (d && d->isWindow() && d->isModal())
                QMetaObject::invokeMethod(
                    d, [d] { d->reject(); }, Qt::QueuedConnection);
        }
        return false;
    }
};

void Terminate() {
    requested = 1;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        QPointer<QWidget> guard(w);
        if (guard && w->isVisible() && w->isModal()) CloseModal(w);
    }
    // Ends every loop running now: the main one and those of boxes that did not close.
    QCoreApplication::exit(0);
}

} // namespace

bool TerminationRequested() {
    return requested != 0;
}

void WatchTerminationSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    ::fcntl(signalPipe[1], F_SETFL, ::fcntl(signalPipe[1], F_GETFL) | O_NONBLOCK);
    ::fcntl(signalPipe[0], F_SETFL, ::fcntl(signalPipe[0], F_GETFL) | O_NONBLOCK);
    qApp->installEventFilter(new ModalCloser(qApp));
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char buf[64];
        while (::read(signalPipe[0], buf, sizeof buf) > 0) {
        }
        Terminate();
    });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

} // namespace app
