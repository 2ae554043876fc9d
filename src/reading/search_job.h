// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "text/encoding.h"
#include "text/text_search.h"

class QObject;

namespace reading {

// One search of the open file, run on a thread of its own so the window's thread stays free.
// The job reads through its own descriptor of the file, so the display's reader is never
// touched, and it knows nothing of the session: its answer is queued to `receiver`, whose
// thread's event loop hands it to `done`. Destroying the job cancels it and waits for its thread
// (a cancel is seen within one read); an answer already queued is the receiver's to drop.
class SearchJob {
  public:
    using Done = std::function<void(const text_search::Result&)>;
    // fd is the open file's; the job reads through a copy of it.
    SearchJob(int fd, int64_t size, TextEncoding encoding, const text_search::Phrase& phrase,
              int64_t from, QObject* receiver, Done done);
    ~SearchJob();
    SearchJob(const SearchJob&) = delete;
    SearchJob& operator=(const SearchJob&) = delete;

  private:
    std::atomic<bool> cancel_{false};
    int fd_ = -1;
    std::thread thread_;
};

} // namespace reading
