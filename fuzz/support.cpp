#include "support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

#include "platform/dialogs.h"
#include "platform/manual_scheduler.h"
#include "platform/sound.h"

namespace fuzz {
namespace {

struct Process {
    int argc = 1;
    char arg0[8] = "fuzz";
    char* argv[2] = {arg0, nullptr};
    std::unique_ptr<QApplication> App;
    QTemporaryDir Scratch;
    QString ScratchPath;
    platform::ManualScheduler Scheduler;
    platform::ScriptedDialogs Dialogs;
    size_t MessagesSeen = 0;
};

Process* process = nullptr;

} // namespace

void EnsureApp() {
    if (process) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    process = new Process();
    process->App = std::make_unique<QApplication>(process->argc, process->argv);
    process->ScratchPath = process->Scratch.path();
    QDir::setCurrent(process->ScratchPath);
    process->Scheduler.Install();
    platform::InstallDialogs(&process->Dialogs);
    platform::InstallClickPlayerFactory(
        [] { return std::make_unique<platform::CountingClickPlayer>(); });
}

const QString& ScratchDir() {
    return process->ScratchPath;
}

QString WriteScratch(const QString& name, const QByteArray& bytes) {
    const QString path = process->ScratchPath + "/" + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
    return path;
}

int TakeMessageCount() {
    const size_t n = process->Dialogs.Messages.size();
    const int fresh = int(n - process->MessagesSeen);
    process->MessagesSeen = n;
    if (n > 1000) {
        process->Dialogs.Messages.clear();
        process->MessagesSeen = 0;
    }
    return fresh;
}

void Advance(int64_t ms) {
    process->Scheduler.Advance(ms);
}

} // namespace fuzz
