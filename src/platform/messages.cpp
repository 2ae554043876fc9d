// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/messages.h"

#include <cstdio>

namespace platform {

namespace {
MessageHandler& Handler() {
    static MessageHandler handler;
    return handler;
}
} // namespace

void ShowMessage(const QString& text) {
    if (Handler())
        Handler()(text);
    else
        std::fprintf(stderr, "ritmolek: %s\n", text.toLocal8Bit().constData());
}

void InstallMessageHandler(MessageHandler handler) {
    Handler() = std::move(handler);
}

} // namespace platform
