// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include <cstdint>

namespace history {

// Runs shorter than this are not worth a line in the history.
inline constexpr int64_t MinRunMs = 10'000;

enum class DisplayMode { Page, Scroll };

// One reading run, from Start to Stop (or the end of the text, a file change, exit).
struct RunRecord {
    int64_t StartedUtcMs = 0; // ms since the epoch, UTC
    int64_t DurationMs = 0;
    QString BookPath;
    QString BookTitle; // an e-book's title; empty for plain text
    int64_t BytesRead = 0;
    int64_t WordsRead = 0;
    int BpmStart = 0;
    int BpmEnd = 0;
    double WordsPerMinute = 0;
    double LettersPerMinute = 0;
    DisplayMode Mode = DisplayMode::Page;
    int64_t EndPozic = 0; // the reading position when the run ended
    int64_t FileSize = 0;

    bool operator==(const RunRecord&) const = default;
};

QString ModeName(DisplayMode mode);            // "page" or "scroll", as stored
DisplayMode ModeFromName(const QString& name); // anything unknown reads as page

} // namespace history
