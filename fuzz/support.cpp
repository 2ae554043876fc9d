// SPDX-License-Identifier: GPL-3.0-or-later
#include "support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

#include "platform/sound.h"
#include "support/counting_click_player.h"
#include "support/manual_scheduler.h"

namespace fuzz {
namespace {

// QCoreApplication refers to argc and argv for as long as it lives, so they are stored beside it.
struct Process {
    int argc = 1;
    char arg0[8] = "fuzz";
    char* argv[2] = {arg0, nullptr};
    std::unique_ptr<QCoreApplication> App;
    QTemporaryDir Scratch;
    QString ScratchPath;
    platform::ManualScheduler Scheduler;
};

Process* process = nullptr; // kept to the end: Qt's caches outlive every input

} // namespace

void EnsureApp() {
    if (process) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    process = new Process();
    process->App = MakeApplication(process->argc, process->argv);
    process->ScratchPath = process->Scratch.path();
    QDir::setCurrent(process->ScratchPath);
    // What the program keeps in the usual places stays in the scratch folder.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        qputenv(name, QFile::encodeName(process->ScratchPath + "/home"));
    process->Scheduler.Install();
    platform::InstallClickPlayerFactory(
        [] { return std::make_unique<platform::CountingClickPlayer>(); });
    InstallMessageSeams();
}

const QString& ScratchDir() {
    return process->ScratchPath;
}

QString WriteScratch(const QString& name, const QByteArray& bytes) {
    const QString path = process->ScratchPath + "/" + name;
    QFile f(path);
    // Truncate drops what an earlier input left under the same name.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
    return path;
}

void Advance(int64_t ms) {
    process->Scheduler.Advance(ms);
}

} // namespace fuzz
