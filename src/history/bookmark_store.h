// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <vector>

namespace history {

// A place the reader kept in a book, with a name to know it by.
struct Bookmark {
    int64_t Id = 0;
    int64_t Pozic = 0; // a byte offset of the reading text, as the places of the recent list
    QString Name;
    int64_t CreatedUtcMs = 0;

    bool operator==(const Bookmark&) const = default;
};

// The reader's bookmarks, kept in the history file beside the runs and keyed by the book's path
// as the runs are. Read and written at once on the calling thread: a bookmark is a rare act
// whose result the reader waits to see. The file and its table are made as the history writer
// makes them; another program's lock is waited out for about two seconds, then the act fails
// with Error(). A corrupt file is only reported: setting it aside is the history writer's.
class BookmarkStore {
  public:
    explicit BookmarkStore(const QString& path);
    ~BookmarkStore();
    BookmarkStore(const BookmarkStore&) = delete;
    BookmarkStore& operator=(const BookmarkStore&) = delete;

    // The book's bookmarks in the order of their places; a missing file holds none.
    std::optional<std::vector<Bookmark>> List(const QString& bookPath);
    // Keeps a new bookmark (the file is made when missing) and returns it.
    std::optional<Bookmark> Add(const QString& bookPath, int64_t pozic, const QString& name);
    // False, with Error(), on a fault; a bookmark already gone is no fault.
    bool Rename(int64_t id, const QString& name);
    bool Move(int64_t id, int64_t pozic); // the same words at another offset
    bool Remove(int64_t id);
    // The last fault, in Russian.
    const QString& Error() const { return Error_; }

  private:
    bool Connect(bool create);
    bool Change(const QString& sql, const QVariantList& values);
    QString Path_;
    QString ConnectionName_;
    bool Ready_ = false; // the schema is known to be there
    QString Error_;
};

} // namespace history
