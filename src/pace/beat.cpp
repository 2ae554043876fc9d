// SPDX-License-Identifier: GPL-3.0-or-later
// The rate arithmetic of the beat.
#include "pace/beat.h"

#include <algorithm>

namespace pace {

int BeatsPerMinute(int interval) {
    return 60000 / std::max(1, interval);
}

int IntervalForRate(int beatsPerMinute) {
    return std::max(1, 60000 / std::max(1, beatsPerMinute));
}

uint32_t NextSpeedAverage(uint32_t average, int32_t perLine, int interval) {
    // Nothing on the line (composed past the end of the file): the average stays, rather than
    // taking a line rate wrapped around from -1.
    if (perLine < 0) return average;
    const uint32_t i = uint32_t(std::max(1, interval));
    return (uint32_t(perLine) * 30000u / i + 19u * average) / 20u;
}

} // namespace pace
