// SPDX-License-Identifier: GPL-3.0-or-later
// The seams of a target without windows: a GUI application (fonts and pictures need one) and
// the engine's messages counted instead of printed.
#include <QGuiApplication>

#include <memory>

#include "platform/messages.h"
#include "support.h"

namespace fuzz {
namespace {
size_t messages = 0;
size_t messagesSeen = 0;
} // namespace

std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv) {
    return std::make_unique<QGuiApplication>(argc, argv);
}

void InstallMessageSeams() {
    platform::InstallMessageHandler([](const QString&) { ++messages; });
}

int TakeMessageCount() {
    const int fresh = int(messages - messagesSeen);
    messagesSeen = messages;
    return fresh;
}

} // namespace fuzz
