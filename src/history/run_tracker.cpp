// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/run_tracker.h"

#include <algorithm>

namespace history {

QString ModeName(DisplayMode mode) {
    return mode == DisplayMode::Scroll ? QStringLiteral("scroll") : QStringLiteral("page");
}

DisplayMode ModeFromName(const QString& name) {
    return name == QLatin1String("scroll") ? DisplayMode::Scroll : DisplayMode::Page;
}

void RunTracker::Begin(int64_t clockMs, int64_t utcMs, ReadCounters at, int bpm, DisplayMode mode,
                       const QString& path, const QString& title, int64_t fileSize) {
    Running_ = true;
    StartClockMs_ = clockMs;
    Start_ = at;
    Run_ = RunRecord{};
    Run_.StartedUtcMs = utcMs;
    Run_.BookPath = path;
    Run_.BookTitle = title;
    Run_.BpmStart = bpm;
    Run_.Mode = mode;
    Run_.FileSize = fileSize;
}

std::optional<RunRecord> RunTracker::End(int64_t clockMs, ReadCounters at, int bpm,
                                         int64_t fileSize) {
    if (!Running_) return std::nullopt;
    // Cleared before the length check, so a run that is too short is gone and a second End gives
    // nothing.
    Running_ = false;
    const int64_t duration = clockMs - StartClockMs_;
    if (duration < MinRunMs) return std::nullopt;

    RunRecord run = Run_;
    run.DurationMs = duration;
    // A jump back through the book picture moves the counters back; that reads nothing.
    run.BytesRead = std::max<int64_t>(0, at.Pozic - Start_.Pozic);
    run.WordsRead = std::max<int64_t>(0, at.Words - Start_.Words);
    const int64_t letters = std::max<int64_t>(0, at.Letters - Start_.Letters);
    // The MinRunMs check keeps this divisor above zero; 300 words in 90000 ms are 1.5 minutes, so
    // 200 a minute.
    const double minutes = double(duration) / 60000.0;
    run.WordsPerMinute = double(run.WordsRead) / minutes;
    run.LettersPerMinute = double(letters) / minutes;
    run.BpmEnd = bpm;
    run.EndPozic = at.Pozic;
    run.FileSize = fileSize;
    return run;
}

} // namespace history
