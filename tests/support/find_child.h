// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QList>
#include <QObject>
#include <QString>

#include <typeinfo>
#include <vector>

class QAction;

namespace find_child {
// The objects under parent named name, leaving out the windows parented to it (a window's
// dialogs have children of the same names); menus are searched.
QList<QObject*> OwnChildrenNamed(const QObject& parent, const QString& name);
// Fails the test at file:line, naming the child, and ends it by throwing.
[[noreturn]] void Fail(const QObject& parent, const QString& name, const std::type_info& wanted,
                       const QList<QObject*>& found, const char* file, int line);
} // namespace find_child

// The one child of parent's window named name, as a T. A missing child, a second one of that
// name or one of another type fails the test where the child was asked for.
template <class T>
T* Find(const QObject& parent, const QString& name, const char* file = __builtin_FILE(),
        int line = __builtin_LINE()) {
    const QList<QObject*> found = find_child::OwnChildrenNamed(parent, name);
    T* typed = found.size() == 1 ? dynamic_cast<T*>(found.front()) : nullptr;
    if (!typed) find_child::Fail(parent, name, typeid(T), found, file, line);
    return typed;
}

// The main window's recent-file items, File1 .. File9.
std::vector<QAction*> FileItems(const QObject& form, const char* file = __builtin_FILE(),
                                int line = __builtin_LINE());
