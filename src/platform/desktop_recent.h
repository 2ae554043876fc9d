// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// The desktop's own list of recently used files, recently-used.xbel (the freedesktop recent-files
// convention), which the file dialogs and file managers of GNOME and KDE show: a file this
// program opens is added to it, as theirs are.
namespace platform {

// $XDG_DATA_HOME/recently-used.xbel, ~/.local/share/recently-used.xbel by default.
QString DesktopRecentFilesPath();

// One use of a file by a program.
struct RecentUse {
    QByteArray Uri; // file:///...
    QString MimeType;
    QString Application; // the program's name in the list
    QString Exec;        // its command, with %f for the file
    QDateTime When;
};

// The list `existing` holds with `use` added: a new entry, or the file's entry with its times
// and this program's count brought up to date. Every other entry, element and attribute stays.
// None when `existing` is no such list (damaged, cut short, something else): it is left alone.
// An empty `existing` starts a new list.
std::optional<QByteArray> WithRecentUse(const QByteArray& existing, const RecentUse& use);

// The file URI of a local name, escaped as GLib escapes it, so the desktop's entry for the same
// file is found.
QByteArray FileUri(const QString& localName);

// Adds `file` (an absolute local name) to the desktop's list as opened by this program now,
// replacing the list at once (a whole new file renamed over it). False when the list was not
// written: it is damaged, or its folder cannot be written.
bool AddToDesktopRecentFiles(const QString& file);

} // namespace platform
