#pragma once
#include <QByteArray>
#include <QString>

#include "archive.h"
#include "books.h"

namespace books::detail {

// An FB2 document's bytes; name is the file the messages name.
Converted ConvertFb2(const QByteArray& bytes, const QString& name);
// An EPUB archive.
Converted ConvertEpub(Archive& archive, const QString& name);

// The Russian message for an archive that failed with status (never Ok).
QString ArchiveMessage(Archive::Status status, const QString& name, const QString& entry = {});

} // namespace books::detail
