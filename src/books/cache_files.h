// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>

#include <sys/stat.h>

// The files of the cache folder: only what the cache itself made is read back, and what it
// writes is the user's alone.
namespace books::detail {

// What the cache made is a file or folder of this user that nobody else may write to.
bool Ours(const struct stat& st);
// The cache folder, opened without following a link at its own name; -1 when it is missing or
// not the user's own.
int OpenCacheDir(const QByteArray& dir);
// A file the cache wrote: regular, not a link, the user's, for nobody else to read or write.
int OpenCacheFile(int dirFd, const QString& name);
// Makes the cache folder (the user's alone, tightened when made with a loose umask); false when
// it cannot be had.
bool MakeCacheDir(const QString& dir);
// Writes the whole file atomically, for the user alone to read.
bool WriteCacheFile(const QString& path, const QByteArray& bytes);

} // namespace books::detail
