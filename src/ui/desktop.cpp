// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as a Linux desktop program: a file named on the command line or dropped on the
// window, and the keyboard. Opening reuses the open command's steps and the recent-file choice, so
// a file comes in exactly as it would through the menu.
#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

#include "platform/local_names.h"
#include "ui/form1.h"

namespace {

QString FirstLocalFile(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) return url.toLocalFile();
    return {};
}

} // namespace

bool TForm1::OpenFileFromOutside(const QString& path) {
    if (Session.OpenFileFromOutside(path)) {
        if (Timer_StartProgramLongir.Enabled()) FileOpenedBeforeStartInfo = true;
        return true;
    }
    ui::CurrentDialogs().ShowMessage(
        this, QStringLiteral("Не удаётся открыть файл «%1».").arg(platform::PathForMessage(path)));
    return false;
}

void TForm1::SetUpShortcuts() {
    // Space, Ctrl+O, Ctrl+T, Ctrl+D and Ctrl+Q sit on the menu items, so the menu shows them.
    N5->setShortcut(QKeySequence(Qt::Key_Space));
    N5->setAutoRepeat(false);
    N2->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    N2->setAutoRepeat(false);
    N4->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    N4->setAutoRepeat(false);
    N_Zakladka->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    N_Zakladka->setAutoRepeat(false);
    N_Soderzhanie->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    N_Soderzhanie->setAutoRepeat(false);

    // The others have no menu item; window-wide actions still win over a focused button.
    auto add = [this](const char* name, QList<QKeySequence> keys, bool repeat, auto handler) {
        auto* a = new QAction(this);
        a->setObjectName(QLatin1String(name));
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        a->setAutoRepeat(repeat);
        connect(a, &QAction::triggered, this, handler);
        addAction(a);
    };
    add("KeyFaster", {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Up)}, true,
        [this] { Session.ChangeRateBy(+1); });
    add("KeySlower", {QKeySequence(Qt::Key_Minus), QKeySequence(Qt::Key_Down)}, true,
        [this] { Session.ChangeRateBy(-1); });
    add("KeyScreenBack", {QKeySequence(Qt::Key_PageUp)}, true, [this] { Session.StepScreen(-1); });
    add("KeyScreenForward", {QKeySequence(Qt::Key_PageDown)}, true,
        [this] { Session.StepScreen(+1); });
    add("KeyFullScreen", {QKeySequence(Qt::Key_F11)}, false, [this] { ToggleFullScreen(); });
}

void TForm1::ToggleFullScreen() {
    setWindowState(windowState() ^ Qt::WindowFullScreen);
}

void TForm1::dragEnterEvent(QDragEnterEvent* e) {
    if (!FirstLocalFile(e->mimeData()).isEmpty())
        e->acceptProposedAction();
    else
        QMainWindow::dragEnterEvent(e);
}

void TForm1::dropEvent(QDropEvent* e) {
    const QString path = FirstLocalFile(e->mimeData());
    if (path.isEmpty()) {
        QMainWindow::dropEvent(e);
        return;
    }
    e->acceptProposedAction();
    // Opened once the drop has been answered: a message box inside the drop would keep the
    // file manager waiting on it.
    QMetaObject::invokeMethod(
        this, [this, path] { OpenFileFromOutside(path); }, Qt::QueuedConnection);
}
