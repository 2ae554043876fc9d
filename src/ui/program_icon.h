// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QIcon>

namespace ui {

// The program's icon, drawn from its SVG at the sizes window systems ask for, so it needs no
// icon engine plugin. Null when the resource is missing.
QIcon ProgramIcon();
// Starts drawing the icon's pictures on a thread of their own; the next ProgramIcon takes them.
// Drawn at every size, they take a few ms that need not hold up the windows being made.
void DrawProgramIconAhead();

} // namespace ui
