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

#include "app/form1.h"
#include "progress/buk_pozic.h"

namespace {

// A directory or an unreadable file would open as a handle and then read as nothing, so it is
// turned away before anything changes.
bool IsReadableFile(const QString& path) {
    if (!QFileInfo(path).isFile()) return false;
    QFile probe(path);
    return probe.open(QIODevice::ReadOnly);
}

QString CaptionFor(const QString& path) {
    return QStringLiteral("Ритмолек ") + path + QStringLiteral(" // Ritmolek //");
}

QString FirstLocalFile(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) return url.toLocalFile();
    return {};
}

} // namespace

bool TForm1::OpenFileFromOutside(const QString& path) {
    const QString name = QFileInfo(path).absoluteFilePath();
    const QString failure = QStringLiteral("Не удаётся открыть файл «%1».").arg(path);
    if (path.isEmpty() || !IsReadableFile(name)) {
        platform::CurrentDialogs().ShowMessage(this, failure);
        return false;
    }
    const QString formerName = CurrentFileName();
    if (name == formerName) {
        // The remembered file resumes at its place, as its recent-files item would.
        QAction item(name, nullptr);
        item.setData(name);
        File1Click(&item);
    } else {
        OpenChosenFile(name);
    }
    if (FileIsOpen && CurrentFileName() == name && windowTitle() == CaptionFor(name)) return true;
    // Opening failed after all (the file went away meanwhile): keep the former current name.
    OpenDialog1.FileName = formerName;
    platform::CurrentDialogs().ShowMessage(this, failure);
    return false;
}

void TForm1::SetUpShortcuts() {
    // Space, Ctrl+O and Ctrl+Q sit on the menu items, so the menu shows them.
    N5->setShortcut(QKeySequence(Qt::Key_Space));
    N5->setAutoRepeat(false);
    N2->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    N2->setAutoRepeat(false);
    N4->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    N4->setAutoRepeat(false);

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
        [this] { ChangeRateBy(+1); });
    add("KeySlower", {QKeySequence(Qt::Key_Minus), QKeySequence(Qt::Key_Down)}, true,
        [this] { ChangeRateBy(-1); });
    add("KeyScreenBack", {QKeySequence(Qt::Key_PageUp)}, true, [this] { StepScreen(-1); });
    add("KeyScreenForward", {QKeySequence(Qt::Key_PageDown)}, true, [this] { StepScreen(+1); });
    add("KeyFullScreen", {QKeySequence(Qt::Key_F11)}, false, [this] { ToggleFullScreen(); });
}

void TForm1::ChangeRateBy(int delta) {
    const int interval = Timer1_metranom.Interval();
    const int rate = interval > 0 ? 60000 / interval : 500;
    // Near the top of the range neighbouring rates share a whole-millisecond period (499 and 500
    // both give 120 ms); step on to the next rate the period can show, so a key always moves it.
    for (int r = rate + delta; r >= 1 && r <= 500; r += delta) {
        const int next = 60000 / r;
        if (delta > 0 ? next < interval : next > interval) {
            Timer1_metranom.SetInterval(next);
            ArmDialRedraw();
            return;
        }
    }
}

void TForm1::StepScreen(int direction) {
    if (!BukPozic || BukPozic->FileSize <= 0) return;
    TBukPozic& book = *BukPozic;
    // A press on a page at either end of the file moves nothing; neither does the key.
    if (direction < 0 ? book.Pozic <= 0 : book.Pozic >= book.FileSize) return;
    const int64_t step = book.Step > 0 ? book.Step : 400;
    book.Seeked = true;
    book.SetPozic(std::clamp<int64_t>(book.Pozic + direction * step, 0, book.FileSize));
    BukPozicClick();
}

void TForm1::ToggleFullScreen() {
    setWindowState(windowState() ^ Qt::WindowFullScreen);
}

// Every key of the program is a shortcut (SetUpShortcuts); the rest go the usual way.
void TForm1::keyPressEvent(QKeyEvent* e) {
    QMainWindow::keyPressEvent(e);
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
