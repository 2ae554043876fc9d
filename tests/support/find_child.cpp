// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/find_child.h"

#include <QAction>
#include <QWidget>

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

std::string Demangled(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? name.get() : type.name();
}

bool IsOtherWindow(const QObject* child) {
    const auto* w = qobject_cast<const QWidget*>(child);
    return w && w->isWindow() && w->windowType() != Qt::Popup;
}

} // namespace

namespace find_child {

QList<QObject*> OwnChildrenNamed(const QObject& parent, const QString& name) {
    QList<QObject*> found;
    QList<const QObject*> pending{&parent};
    while (!pending.isEmpty()) {
        const QObject* o = pending.takeFirst();
        for (QObject* child : o->children()) {
            if (IsOtherWindow(child)) continue;
            if (child->objectName() == name) found << child;
            pending << child;
        }
    }
    return found;
}

void Fail(const QObject& parent, const QString& name, const std::type_info& wanted,
          const QList<QObject*>& found, const char* file, int line) {
    std::string text = "no " + Demangled(wanted) + " named \"" + name.toStdString() + "\" in " +
                       parent.metaObject()->className() + " \"" +
                       parent.objectName().toStdString() + "\": ";
    if (found.isEmpty())
        text += "nothing has that name";
    else if (found.size() > 1)
        text += std::to_string(found.size()) + " objects have that name";
    else
        text += "it is a " + Demangled(typeid(*found.front()));
    ADD_FAILURE_AT(file, line) << text;
    throw std::runtime_error(text);
}

} // namespace find_child

std::vector<QAction*> FileItems(const QObject& form, const char* file, int line) {
    std::vector<QAction*> items;
    for (int i = 1; i <= 9; ++i)
        items.push_back(Find<QAction>(form, QStringLiteral("File%1").arg(i), file, line));
    return items;
}
