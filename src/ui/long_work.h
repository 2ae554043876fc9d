// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include <functional>

class QWidget;

namespace ui {

// Runs work on a thread of its own and returns once it is done. Meanwhile the window's thread
// goes on painting, running its timers and answering the window system, but no key or click
// reaches the windows; a run past kLongWorkMs shows a box over parent with label and a busy bar.
// The work must not touch widgets.
void RunOffWindowThread(QWidget* parent, const QString& label, const std::function<void()>& work);

// How long a run goes before its box shows.
inline constexpr int kLongWorkMs = 500;

} // namespace ui
