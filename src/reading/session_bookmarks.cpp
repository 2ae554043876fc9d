// SPDX-License-Identifier: GPL-3.0-or-later
// The reading session's bookmarks: kept, listed and gone to.
#include <QStringList>

#include <algorithm>
#include <string>

#include "platform/messages.h"
#include "reading/reading_session.h"

namespace {

// A name of a few words that a list shows whole.
constexpr int NameWords = 6;
constexpr int NameChars = 48;
constexpr int NameBytes = 400;

} // namespace

history::BookmarkStore& ReadingSession::BookmarkFile() {
    if (!bookmarks_) bookmarks_ = std::make_unique<history::BookmarkStore>(HistoryPath());
    return *bookmarks_;
}

QString ReadingSession::FirstWordsAt(int64_t pos) {
    TRiedFileChar& reader = text_.RiedFile;
    if (!reader.IsOpen() || pos < 0 || pos >= text_.FileSize) return {};
    // A running display's reader stands ahead of the place, where its next line starts.
    const int64_t readerAt = (reader.BlockNo - 1) * TRiedFileChar::BlockSize + reader.BufPos;
    std::string bytes;
    const int64_t end = std::min<int64_t>(text_.FileSize, pos + NameBytes);
    bytes.reserve(size_t(end - pos));
    text_.PositionReader(pos);
    for (int64_t p = pos; p < end; ++p)
        bytes.push_back(char(reader.ReadChar()));
    text_.PositionReader(readerAt);
    QStringList words =
        text_.DecodeWord(bytes).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The last word may be cut by the byte limit.
    if (end < text_.FileSize && words.size() > 1) words.removeLast();
    QString name;
    for (const QString& w : words) {
        if (words.indexOf(w) >= NameWords) break;
        const QString longer = name.isEmpty() ? w : name + QLatin1Char(' ') + w;
        if (longer.size() > NameChars && !name.isEmpty()) break;
        name = longer.left(NameChars);
    }
    return name;
}

std::optional<history::Bookmark> ReadingSession::AddBookmark() {
    if (!text_.FileIsOpen || !text_.RiedFile.IsOpen() || fileName_.isEmpty()) return std::nullopt;
    const int64_t place = text_.FilePozic;
    QString name = FirstWordsAt(place);
    if (name.isEmpty()) name = QStringLiteral("Конец файла");
    const std::optional<history::Bookmark> kept = BookmarkFile().Add(fileName_, place, name);
    if (!kept)
        platform::ShowMessage(BookmarkFile().Error());
    else
        ShowStatus(StatusPanel::Progress, QStringLiteral("Закладка «%1» сохранена").arg(name));
    return kept;
}

std::vector<history::Bookmark> ReadingSession::Bookmarks() {
    if (!text_.FileIsOpen || fileName_.isEmpty()) return {};
    const auto list = BookmarkFile().List(fileName_);
    if (!list) {
        platform::ShowMessage(BookmarkFile().Error());
        return {};
    }
    return *list;
}

bool ReadingSession::GoToBookmark(const history::Bookmark& bookmark) {
    if (!text_.RiedFile.IsOpen()) return false;
    FollowCutNow();
    if (bookmark.Pozic < 0 || bookmark.Pozic > text_.FileSize) return false;
    MoveTo(bookmark.Pozic);
    return true;
}

bool ReadingSession::RenameBookmark(int64_t id, const QString& name) {
    if (BookmarkFile().Rename(id, name.simplified())) return true;
    platform::ShowMessage(BookmarkFile().Error());
    return false;
}

bool ReadingSession::RemoveBookmark(int64_t id) {
    if (BookmarkFile().Remove(id)) return true;
    platform::ShowMessage(BookmarkFile().Error());
    return false;
}
