// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>

namespace platform {

// Opening files the user or the settings name, without ever waiting on them: a FIFO, a terminal
// or another device would block a plain open or read for ever. Every file the program reads (a
// text, a book, the click sound, a picture and anything a picture refers to) goes through here.
// Names are taken as local bytes, so a name that is not UTF-8 still opens; a QString name is
// turned into them by EncodeLocalName (platform/local_names.h).

// Opens a regular file for reading (symlinks followed) and returns its descriptor, or -1 with a
// reason in *why (when why is given). The open itself never blocks, and the descriptor it
// returns blocks as an ordinary file's does.
int OpenRegularFileForReading(const QByteArray& localPath, QString* why);

// True when the name leads to a regular file; false for a missing name, a folder, a FIFO, a
// device, a dangling symlink or a symlink loop.
bool IsRegularFile(const QString& path);
bool IsRegularFile(const QByteArray& localPath);

// Reads at most maxBytes from the start of a regular file. On failure the result is empty and
// *why says why; an empty regular file gives an empty result and leaves *why empty. A caller
// that refuses files above a limit asks for limit + 1 bytes and checks the length.
QByteArray ReadRegularFile(const QString& path, qint64 maxBytes, QString* why);
QByteArray ReadRegularFile(const QByteArray& localPath, qint64 maxBytes, QString* why);

} // namespace platform
