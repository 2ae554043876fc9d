// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

class TimerEngine;

// A periodic timer with the semantics the handlers rely on: Interval in ms, Enabled, one tick
// handler. Enabling a disabled timer restarts its countdown; changing the interval of an enabled
// timer restarts it too; an interval of 0 or less never fires. Ticks come from the installed
// engine: QTimer in the program, a manual scheduler in tests.
class Timer {
  public:
    explicit Timer(std::string name = {}, int interval = 1000, bool enabled = false);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    int Interval() const { return interval_; }
    void SetInterval(int ms);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    const std::string& Name() const { return name_; }
    // The process clock when the countdown last started: ticks fall on ArmedAtMs() + k *
    // Interval() until the timer is stopped, restarted or given another interval.
    int64_t ArmedAtMs() const { return armedAtMs_; }
    // The time the tick being delivered (or the last one) was due, on that grid.
    int64_t DueMs(int64_t nowMs) const;

    std::function<void()> OnTimer;

    // Called by the engine when the countdown has run out.
    void Fire();

  private:
    void Arm();
    std::string name_;
    int interval_;
    bool enabled_;
    int64_t armedAtMs_ = 0;
    TimerEngine* armedOn_ = nullptr;
    TimerEngine* usedEngine_ = nullptr; // the engine that may still hold resources for it
};

// Where timers get their ticks from.
class TimerEngine {
  public:
    virtual ~TimerEngine() = default;
    virtual void Start(Timer* timer, int intervalMs) = 0; // (re)start a periodic countdown
    virtual void Stop(Timer* timer) = 0;
    // The timer is going away: release whatever was kept for it. Stop keeps it, because a
    // handler may stop its own timer while its tick is being delivered.
    virtual void Forget(Timer* timer) { Stop(timer); }
};

TimerEngine& CurrentTimerEngine();
void InstallTimerEngine(TimerEngine* engine); // nullptr restores the Qt engine

} // namespace platform
