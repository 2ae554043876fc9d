// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>

// Rate arithmetic of the beat engine. The rate is kept only as the beat timer's interval in ms.
namespace pace {

// Beats per minute for an interval (an interval below 1 ms counts as 1 ms).
int BeatsPerMinute(int interval);
// The interval for a rate, never below 1 ms.
int IntervalForRate(int beatsPerMinute);
// One line's step of a running speed average: the line's own rate (perLine per line, two beats
// per line) weighs one twentieth. A negative perLine (a line with nothing on it) leaves the
// average as it is.
uint32_t NextSpeedAverage(uint32_t average, int32_t perLine, int interval);

} // namespace pace

#include "platform/timer.h"

namespace pace {

// The beat's state: the beat timer, whether the display runs, the line being read, which half
// of a line the next beat ends, the time of the last line start, the smooth-scroll offset, the
// target's place and the running reading rates. What a beat does to the text, the book and the
// windows is the reading session's.
struct BeatEngine {
    platform::Timer Timer1_metranom{"Timer1_metranom", 500, false};
    bool Running = false;
    uint8_t CurLine = 0;
    bool BeatOdd = false;
    int64_t BeatClock = 0;
    int ScrollOffset = 0;
    uint32_t SpeedWords = 260;
    uint32_t SpeedLetters = 2000;

    // The round target, in field coordinates.
    static constexpr int TargetSize = 65;
    int TargetX = 352;
    int TargetY = 16;
    bool TargetShown = false;

    int Interval() const { return Timer1_metranom.Interval(); }
};

} // namespace pace
