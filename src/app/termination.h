// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace app {

// SIGTERM and SIGINT end the program as its exit command does, whenever they come: in the
// message loop, in a message box or chooser standing open (it is closed, and any box that
// opens after is closed at once), or before the loop has started (it is then not started).
// The shutdown that follows saves everything once. Later signals change nothing.
// Call once, after the QApplication is made.
void WatchTerminationSignals();
// A termination signal has come: the message loop must not run (again).
bool TerminationRequested();

} // namespace app
