// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>

namespace platform {

// The one time source of the program: milliseconds since some fixed start, monotonic, 64-bit so
// that runs of many days never wrap. Tests install a clock they advance by hand.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual int64_t NowMs() const = 0;
};

// The installed clock, or the steady system clock when none is installed.
Clock& CurrentClock();
void InstallClock(Clock* clock); // nullptr restores the system clock
inline int64_t NowMs() {
    return CurrentClock().NowMs();
}

} // namespace platform
