// SPDX-License-Identifier: GPL-3.0-or-later
// The status bar panels: file size, progress, speed, and the two clocks.
#include "progress/status_texts.h"

namespace {

QString TwoDigits(int64_t v) {
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

// The part after the hours: 3725 seconds leave 125 after the full hour, giving ":02:05".
QString MinutesSeconds(int64_t seconds) {
    return QLatin1Char(':') + TwoDigits(seconds % 3600 / 60) + QLatin1Char(':') +
           TwoDigits(seconds % 60);
}

} // namespace

QString RunTimeText(int64_t seconds) {
    // A negative count would put minus signs into the remainders.
    if (seconds < 0) seconds = 0;
    return QString::number(seconds / 3600) + MinutesSeconds(seconds);
}

QString TotalTimeText(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    return QString::number(seconds / 3600).rightJustified(3, QLatin1Char('0')) +
           MinutesSeconds(seconds);
}

int64_t RunSeconds(int64_t startClockMs, int64_t nowMs) {
    const int64_t ms = nowMs - startClockMs;
    // Rounds down: 1999 ms count as 1 second.
    return ms > 0 ? ms / 1000 : 0;
}

QString StatusTexts::FileSize(int64_t bytes) const {
    return texts_.FileCaption + QString::number(bytes) + texts_.BytesCaption;
}

QString StatusTexts::Progress(int64_t place, int64_t words) const {
    return texts_.ReadCaption + QString::number(place) + QStringLiteral(" (") +
           QString::number(words) + texts_.WordsEqCaption + QString::number(place / BytesPerPage) +
           texts_.PagesCaption + QStringLiteral(")");
}

QString StatusTexts::FileSizeBrief(int64_t bytes) const {
    return QString::number(bytes) + texts_.BytesCaption;
}

QString StatusTexts::ProgressBrief(int64_t place, int64_t words) const {
    return QStringLiteral("%1 (%2 сл., %3 стр.)").arg(place).arg(words).arg(place / BytesPerPage);
}

QString StatusTexts::Speed(bool inLetters, uint32_t wordsPerMinute,
                           uint32_t lettersPerMinute) const {
    return inLetters ? QString::number(lettersPerMinute) + texts_.LettersPerMinCaption
                     : QString::number(wordsPerMinute) + texts_.WordsPerMinCaption;
}
