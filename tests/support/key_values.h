// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include "settings/settings.h"

// One key's value in a settings value as the file would hold it, so that numbers and names
// compare alike and a failure prints it.
inline std::string KeyValue(const settings::Key& k, const settings::Settings& s) {
    const bool text = k.Kind == settings::Key::String || k.Kind == settings::Key::Path;
    return (text ? k.GetString(s) : QString::number(k.Get(s))).toStdString();
}
