// SPDX-License-Identifier: GPL-3.0-or-later
// The seams of a target with the windows: a widget application and scripted choosers and
// message boxes, so nothing waits for a click.
#include <QApplication>

#include <memory>

#include "support.h"
#include "support/scripted_dialogs.h"
#include "ui/dialogs.h"

namespace fuzz {
namespace {
ui::ScriptedDialogs* dialogs = nullptr;
size_t messagesSeen = 0;
} // namespace

std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv) {
    return std::make_unique<QApplication>(argc, argv);
}

void InstallMessageSeams() {
    dialogs = new ui::ScriptedDialogs();
    ui::InstallDialogs(dialogs);
}

int TakeMessageCount() {
    const size_t n = dialogs->Messages.size();
    const int fresh = int(n - messagesSeen);
    messagesSeen = n;
    // A long run shows many messages; only the fresh ones count.
    if (n > 1000) {
        dialogs->Messages.clear();
        messagesSeen = 0;
    }
    return fresh;
}

} // namespace fuzz
