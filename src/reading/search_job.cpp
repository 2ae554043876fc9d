// SPDX-License-Identifier: GPL-3.0-or-later
#include "reading/search_job.h"

#include <QMetaObject>
#include <QObject>

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace reading {

SearchJob::SearchJob(int fd, int64_t size, TextEncoding encoding, const text_search::Phrase& phrase,
                     int64_t from, QObject* receiver, Done done)
    : fd_(fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1) {
    thread_ = std::thread([this, size, encoding, phrase, from, receiver, done = std::move(done)] {
        text_search::Result r;
        if (fd_ >= 0) r = text_search::FindAround(fd_, size, encoding, phrase, from, cancel_);
        if (cancel_) return;
        QMetaObject::invokeMethod(
            receiver, [done, r] { done(r); }, Qt::QueuedConnection);
    });
}

SearchJob::~SearchJob() {
    cancel_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
}

} // namespace reading
