// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>

#include "archive.h"
#include "books.h"

namespace books::detail {

// An FB2 document's bytes; name is the file the messages name. Without contents the headings
// are not gathered (for measuring what gathering them costs).
Converted ConvertFb2(const QByteArray& bytes, const QString& name, bool contents = true);
// An EPUB archive.
Converted ConvertEpub(Archive& archive, const QString& name);

// The Russian message for an archive that failed with status (never Ok).
QString ArchiveMessage(Archive::Status status, const QString& name, const QString& entry = {});
// A read of an archive's entry that refuses the whole book (too large, a bomb, encrypted).
bool Refuses(Archive::Status status);
// The book's entities expand past its text budget (TextBudget).
QString BudgetMessage(const QString& name);
// The book nests its elements past the parser's limit.
QString DepthMessage(const QString& name);
// A result with only the message.
Converted Refused(const QString& message);

} // namespace books::detail
