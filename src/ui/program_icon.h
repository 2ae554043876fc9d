// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QIcon>

namespace ui {

// The program's icon, drawn from its SVG at the sizes window systems ask for, so it needs no
// icon engine plugin. Null when the resource is missing.
QIcon ProgramIcon();

} // namespace ui
