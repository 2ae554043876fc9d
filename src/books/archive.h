// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>

struct zip;

namespace books::detail {

// A zip archive read only into memory, within the limits in books.h: nothing is ever written
// to the disk, entries whose names climb out of the archive (absolute, "..") are not offered,
// and an entry is read by streaming with a cap, never trusting the size it declares.
class Archive {
  public:
    enum class Status { Ok, Missing, Broken, TooLarge, Bomb, TooMany, Encrypted };

    // Null with *status set when the bytes or the file are no zip archive one can read.
    static std::unique_ptr<Archive> OpenFile(const QString& path, Status* status);
    static std::unique_ptr<Archive> OpenBytes(const QByteArray& bytes, Status* status);
    ~Archive();

    // Entry names with '\' read as '/', in archive order; directories and unsafe names left out.
    const QList<QString>& Names() const { return names_; }
    int UnsafeCount() const { return unsafe_; }
    bool Has(const QString& name) const { return Find(name) >= 0; }

    // Reads one entry (an exact name, or failing that the same name in another case). Broken
    // leaves in *out what could be read before the damage.
    Status Read(const QString& name, QByteArray* out);

  private:
    Archive(zip* za, QByteArray bytes);
    bool Index(Status* status);
    qint64 Find(const QString& name) const;

    zip* za_;
    QByteArray bytes_; // the memory a zip opened from bytes reads
    QList<QString> names_;
    QHash<QString, quint64> exact_;
    QHash<QString, quint64> folded_;
    int unsafe_ = 0;
    qint64 budget_; // unpacked bytes still allowed
};

// True for a name that stays inside the archive when unpacked.
bool IsSafeEntryName(const QString& name);

} // namespace books::detail
