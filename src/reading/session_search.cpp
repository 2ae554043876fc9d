// SPDX-License-Identifier: GPL-3.0-or-later
// The reading session's search: run off the window's thread, and the move to what it found.
#include "platform/messages.h"
#include "reading/reading_session.h"

void ReadingSession::Find(const QString& phrase) {
    const text_search::Phrase wanted(phrase);
    if (wanted.Empty()) return;
    // The same phrase from the place it was found goes on past it.
    const bool again = lastFound_ && text_search::Phrase(searchPhrase_) == wanted &&
                       text_.FilePozic >= lastFound_->WordStart &&
                       text_.FilePozic <= lastFound_->Start;
    const int64_t from = again ? lastFound_->Start + 1 : text_.FilePozic;
    searchPhrase_ = phrase;
    CancelSearch();
    if (!text_.RiedFile.IsOpen()) return;
    FollowCutNow();
    if (!searchReceiver_) searchReceiver_ = std::make_unique<QObject>();
    const uint64_t no = ++searchNo_;
    searching_ = true;
    search_ = std::make_unique<reading::SearchJob>(
        text_.RiedFile.Handle, text_.FileSize, text_.FileEncoding, wanted, from,
        searchReceiver_.get(), [this, no](const text_search::Result& r) {
            if (no == searchNo_) SearchEnded(r);
        });
    ShowStatus(StatusPanel::Progress, QStringLiteral("Поиск «%1»…").arg(phrase.simplified()));
}

bool ReadingSession::FindNext() {
    if (text_search::Phrase(searchPhrase_).Empty()) return false;
    Find(searchPhrase_);
    return true;
}

void ReadingSession::CancelSearch() {
    ++searchNo_; // an answer already on its way is dropped
    search_.reset();
    searching_ = false;
}

void ReadingSession::SearchEnded(const text_search::Result& r) {
    searching_ = false;
    if (r.What == text_search::Outcome::Cancelled) return;
    const QString phrase = searchPhrase_.simplified();
    FollowCutNow();
    if (r.What == text_search::Outcome::NotFound || r.Found.WordStart > text_.FileSize) {
        ShowProgress();
        platform::ShowMessage(QStringLiteral("Не найдено: «%1».").arg(phrase));
        return;
    }
    lastFound_ = r.Found;
    MoveTo(r.Found.WordStart);
    if (!beat_.Running) {
        text_.SetMark(r.Found.Start, r.Found.End);
        ShowScreenAtPlace();
    }
    ShowStatus(StatusPanel::Progress,
               r.Wrapped ? QStringLiteral("«%1» найдено: поиск дошёл до конца файла и продолжен "
                                          "с начала")
                               .arg(phrase)
                         : QStringLiteral("«%1» найдено").arg(phrase));
}
