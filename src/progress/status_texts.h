// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include <cstdint>

#include "platform/ui_text.h"

// The texts of the status bar, from the figures alone.

// Pages as the status bar counts them: 3000 bytes each.
constexpr int64_t BytesPerPage = 3000;

// "h:mm:ss" for the time of this run, hours without leading zeros.
QString RunTimeText(int64_t seconds);
// "hhh:mm:ss" for the accumulated time: hours padded to three digits, more digits when needed.
QString TotalTimeText(int64_t seconds);
// Whole seconds from the clock at creation to now; a clock that went back counts as 0.
int64_t RunSeconds(int64_t startClockMs, int64_t nowMs);

// The status bar's panels, in their order from the left.
enum class StatusPanel : int {
    FileSize = 0,
    Progress = 1, // bytes, words and pages read
    Speed = 2,
    RunTime = 3,
    TotalTime = 4,
    Share = 5, // the share read and the time left
};
constexpr int StatusPanelCount = 6;

// The texts of the panels that show the reading, from the figures and the interface's captions.
class StatusTexts {
  public:
    explicit StatusTexts(const InterfaceTexts& texts) : texts_(texts) {}
    QString FileSize(int64_t bytes) const;
    QString Progress(int64_t place, int64_t words) const;
    // The same figures in fewer words, for a bar too narrow for every panel's full text.
    QString FileSizeBrief(int64_t bytes) const;
    QString ProgressBrief(int64_t place, int64_t words) const;
    // The rate in words or in letters a minute.
    QString Speed(bool inLetters, uint32_t wordsPerMinute, uint32_t lettersPerMinute) const;

  private:
    const InterfaceTexts& texts_;
};
