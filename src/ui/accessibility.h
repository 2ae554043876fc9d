// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QAccessible>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace ui {

class StatusBar;

// What a screen reader learns of a picture control beyond its name (QWidget::accessibleName):
// what kind of control it is, a description that carries its value, and, for a control that
// shows text as a picture, the text itself through the accessibility text interface. Qt asks
// for it through an accessibility factory; the control itself knows nothing of it.
struct AccessibleFace {
    QAccessible::Role Role = QAccessible::Client;
    std::function<QString()> Description; // empty: the widget's own description or hint
    std::function<QString()> Text;        // set: the text shown, for reading
};
void SetAccessibleFace(QWidget* widget, AccessibleFace face);

// Tells screen readers that a control's description or shown text has changed. Nothing is
// asked of the control while no screen reader listens.
void NotifyDescriptionChanged(QWidget* widget);
void NotifyTextChanged(QWidget* widget);

// Names the bar's panels for screen readers; each panel is a child that reads its text.
void SetStatusPanelNames(StatusBar* bar, std::vector<QString> names);
void NotifyStatusPanelChanged(StatusBar* bar, int index);

// "120 ударов" and its kin: the noun's form for a count.
QString CountedBeats(int count);

} // namespace ui
