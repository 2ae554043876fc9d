// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>

namespace platform {

// File names inside the program are QStrings, but the system's names are bytes, and not every
// byte string is UTF-8. A byte that is not part of valid UTF-8 is carried as the lone surrogate
// U+DC80..U+DCFF (0x80..0xFF + 0xDC00), so every name the system gives reads back exactly;
// a UTF-8 name decodes as QString::fromUtf8 does. Use these wherever a name meets the system
// (the command line, an open, a stat) in place of QFile::encodeName/decodeName, which lose
// such bytes.

// Exact for any bytes: EncodeLocalName(DecodeLocalName(b)) == b.
QString DecodeLocalName(const QByteArray& bytes);
// Valid UTF-16 is written as UTF-8 and U+DC80..U+DCFF as their bytes. Other lone surrogates
// (no decoded name holds one) take their three-byte form, which is no UTF-8 and names no file
// a user could type.
QByteArray EncodeLocalName(const QString& name);

// The absolute form of a name as QFileInfo::absoluteFilePath gives it (a relative name joined to
// the working folder; ".", ".." and doubled slashes taken out by their text), keeping the
// escaped bytes that QFileInfo would lose. Empty stays empty.
QString AbsoluteLocalName(const QString& path);

// A file name for a message: at most maxChars characters, the head and the tail of a longer
// one kept around "…", so a huge name in the settings cannot fill a message box. Line breaks
// and other control characters show as "?" so the name stays on its line, and a byte that is
// not UTF-8 as U+FFFD.
QString PathForMessage(const QString& path, qsizetype maxChars = 120);

} // namespace platform
