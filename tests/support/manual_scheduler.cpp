// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/manual_scheduler.h"

#include <limits>

namespace platform {

ManualScheduler::~ManualScheduler() {
    Uninstall();
}

void ManualScheduler::Install() {
    InstallClock(this);
    InstallTimerEngine(this);
    installed_ = true;
}

void ManualScheduler::Uninstall() {
    // Without this guard, destroying a scheduler that was not installed would reset a clock and
    // timer engine set by another.
    if (!installed_) return;
    InstallClock(nullptr);
    InstallTimerEngine(nullptr);
    installed_ = false;
}

void ManualScheduler::Start(Timer* timer, int intervalMs) {
    armed_[timer] = Entry{now_ + intervalMs, intervalMs, nextOrder_++};
}

void ManualScheduler::Stop(Timer* timer) {
    armed_.erase(timer);
}

bool ManualScheduler::IsArmed(const Timer* timer) const {
    return armed_.count(const_cast<Timer*>(timer)) != 0;
}

int64_t ManualScheduler::DueTime(const Timer* timer) const {
    auto it = armed_.find(const_cast<Timer*>(timer));
    return it == armed_.end() ? -1 : it->second.due;
}

void ManualScheduler::Advance(int64_t ms) {
    // A 500 ms timer started at 0 and advanced by 1200 fires at 500 and 1000, and the clock ends
    // at 1200.
    const int64_t end = now_ + ms;
    for (;;) {
        Timer* next = nullptr;
        // The search starts over for each tick, since a handler may have changed the map; equal
        // due times go to the timer armed first.
        Entry best{std::numeric_limits<int64_t>::max(), 0, 0};
        for (auto& [t, e] : armed_) {
            if (e.due < best.due || (e.due == best.due && e.order < best.order)) {
                best = e;
                next = t;
            }
        }
        if (!next || best.due > end) break;
        now_ = best.due;
        // Re-arm before firing; a handler that restarts or stops the timer overrides this.
        armed_[next] = Entry{best.due + best.interval, best.interval, nextOrder_++};
        next->Fire();
    }
    now_ = end;
}

} // namespace platform
