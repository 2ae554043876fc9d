// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include <functional>

namespace platform {

// Plain messages from code below the windows (a settings file that cannot be written, say). The
// windows install a handler that shows a message box; without one the text goes to standard
// error, so nothing is lost in a program or test that has no windows.
using MessageHandler = std::function<void(const QString& text)>;
void ShowMessage(const QString& text);
void InstallMessageHandler(MessageHandler handler); // empty restores standard error

} // namespace platform
