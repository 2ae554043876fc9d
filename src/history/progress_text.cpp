// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/progress_text.h"

#include <cmath>

namespace history {

std::optional<int> PercentRead(int64_t filePozic, int64_t fileSize) {
    if (fileSize <= 0) return std::nullopt;
    if (filePozic <= 0) return 0;
    if (filePozic >= fileSize) return 100;
    // Long double keeps files of many gigabytes exact enough; the floor keeps 100 for the end.
    return int(std::floor((long double)filePozic * 100 / (long double)fileSize));
}

std::optional<int64_t> SecondsLeft(int64_t filePozic, int64_t fileSize, double bytesPerLine,
                                   int linesPerMinute) {
    if (fileSize <= 0 || !(bytesPerLine > 0) || !std::isfinite(bytesPerLine) || linesPerMinute <= 0)
        return std::nullopt;
    const int64_t left = fileSize - std::max<int64_t>(0, filePozic);
    if (left <= 0) return 0;
    // With 60000 bytes left, 50 bytes a line and 120 lines a minute, this is 600 seconds.
    const double seconds = double(left) / (bytesPerLine * linesPerMinute) * 60.0;
    return int64_t(std::ceil(seconds));
}

QString TimeLeftText(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    if (seconds < 3600)
        return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    // Rounding before the split carries into the hours: 7170 s is 120 minutes, so 2:00, not 1:60.
    const int64_t minutes = (seconds + 30) / 60;
    return QStringLiteral("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString ProgressText(int64_t filePozic, int64_t fileSize, double bytesPerLine, int linesPerMinute,
                     bool brief) {
    const auto percent = PercentRead(filePozic, fileSize);
    if (!percent) return {};
    if (filePozic >= fileSize) return QString::fromUtf8(EndReachedText);
    QString text = QStringLiteral("%1 %").arg(*percent);
    if (const auto left = SecondsLeft(filePozic, fileSize, bytesPerLine, linesPerMinute))
        text += (brief ? QStringLiteral(" · ") : QStringLiteral(" · ещё ")) + TimeLeftText(*left);
    return text;
}

int LinesPerMinute(int beatIntervalMs) {
    // 500 ms gives 60; above 30000 ms the result is 0, which SecondsLeft takes as no pace.
    return beatIntervalMs > 0 ? 30000 / beatIntervalMs : 0;
}

void LinePace::AddLine(int64_t bytes) {
    if (bytes < 0) bytes = 0;
    if (int(Ring_.size()) < Capacity_) {
        Ring_.push_back(bytes);
    } else {
        // Once the ring is full, Next_ is its oldest entry, whose bytes must leave the sum before
        // being overwritten.
        Sum_ -= Ring_[Next_];
        Ring_[Next_] = bytes;
        Next_ = (Next_ + 1) % Ring_.size();
    }
    Sum_ += bytes;
}

void LinePace::Clear() {
    Ring_.clear();
    Next_ = 0;
    Sum_ = 0;
}

double LinePace::BytesPerLine() const {
    return Ring_.empty() ? 0.0 : double(Sum_) / double(Ring_.size());
}

} // namespace history
