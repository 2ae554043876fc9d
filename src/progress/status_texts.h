#pragma once
#include <QString>

#include <cstdint>

// The texts of the status bar, from the figures alone.

// Pages as the status bar counts them: 3000 bytes each.
constexpr int64_t BytesPerPage = 3000;

// "h:mm:ss" for the time of this run, hours without leading zeros.
QString RunTimeText(int64_t seconds);
// "hhh:mm:ss" for the accumulated time: hours padded to three digits, more digits when needed.
QString TotalTimeText(int64_t seconds);
// Whole seconds from the clock at creation to now; a clock that went back counts as 0.
int64_t RunSeconds(int64_t startClockMs, int64_t nowMs);
