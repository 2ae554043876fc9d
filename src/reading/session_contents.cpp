// SPDX-License-Identifier: GPL-3.0-or-later
// The reading session's contents: the open file's headings, the chapter being read, and the move
// to a heading.
#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <optional>

#include "books/text_headings.h"
#include "reading/contents_scan.h"
#include "reading/reading_session.h"

void ReadingSession::StopContentsScan() {
    contentsScan_.reset();
}

void ReadingSession::TakeContents(books::Contents contents) {
    StopContentsScan();
    contents_ = std::move(contents);
    view_->ShowContents();
}

void ReadingSession::FindPlainContents(const QString& path) {
    TakeContents({});
    if (!contentsReceiver_) contentsReceiver_ = std::make_unique<QObject>();
    // A gigabyte takes seconds to read: the window goes on meanwhile, and the cache spares the
    // next open of the same file.
    contentsScan_ = std::make_unique<ContentsScan>();
    const uint64_t number = ++contentsScans_;
    std::atomic<bool>* stop = &contentsScan_->stop;
    QObject* receiver = contentsReceiver_.get();
    const TextEncoding encoding = text_.FileEncoding;
    contentsScan_->worker = std::thread([this, stop, receiver, number, path, encoding] {
        std::optional<books::Contents> found = books::PlainTextContents(path, encoding, stop);
        if (stop->load()) return;
        if (!found) found.emplace(); // unreadable: no headings
        QMetaObject::invokeMethod(
            receiver,
            [this, number, contents = std::move(*found)]() mutable {
                // What a scan found after another file opened does not count.
                if (number == contentsScans_ && contentsScan_) TakeContents(std::move(contents));
            },
            Qt::QueuedConnection);
    });
}

int ReadingSession::CurrentChapter() const {
    const auto after = std::upper_bound(
        contents_.begin(), contents_.end(), text_.FilePozic,
        [](int64_t place, const books::ContentsEntry& e) { return place < e.offset; });
    return int(after - contents_.begin()) - 1;
}

bool ReadingSession::GoToContentsEntry(size_t index) {
    if (!text_.RiedFile.IsOpen() || index >= contents_.size()) return false;
    FollowCutNow();
    const int64_t place = contents_[index].offset;
    if (place < 0 || place > text_.FileSize) return false;
    MoveTo(place);
    return true;
}
