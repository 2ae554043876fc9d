// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/clock.h"
#include "platform/timer.h"

#include <cstdint>
#include <map>

namespace platform {

// Test double: a virtual clock and timer engine for tests: nothing happens until Advance() is
// called, and then every due tick fires in time order with the clock standing at its due time.
class ManualScheduler : public Clock, public TimerEngine {
  public:
    explicit ManualScheduler(int64_t startMs = 0) : now_(startMs) {}
    ~ManualScheduler() override;

    int64_t NowMs() const override { return now_; }
    void Start(Timer* timer, int intervalMs) override;
    void Stop(Timer* timer) override;

    // Moves the clock on by ms, firing every tick that falls due on the way (inclusive).
    void Advance(int64_t ms);
    // Moves the clock without firing anything (time that passed inside a handler).
    void Skip(int64_t ms) { now_ += ms; }
    bool IsArmed(const Timer* timer) const;
    int64_t DueTime(const Timer* timer) const; // -1 when not armed

    // Installs this scheduler as the clock and the timer engine; Uninstall restores both.
    void Install();
    void Uninstall();

  private:
    struct Entry {
        int64_t due;
        int interval;
        uint64_t order;
    };
    int64_t now_;
    uint64_t nextOrder_ = 0;
    std::map<Timer*, Entry> armed_;
    bool installed_ = false;
};

} // namespace platform
