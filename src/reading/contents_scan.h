// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QObject>

#include <atomic>
#include <thread>

#include "reading/reading_session.h"

// A plain text's headings looked for on a thread of their own; what it finds is posted to the
// session's receiver, marked with the scan's number. Gone, it has stopped and been joined.
struct ReadingSession::ContentsScan {
    std::atomic<bool> stop{false};
    std::thread worker;
    ~ContentsScan() {
        stop = true;
        if (worker.joinable()) worker.join();
    }
};
