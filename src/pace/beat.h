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
