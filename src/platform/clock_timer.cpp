// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/clock.h"
#include "platform/precise_ticker.h"
#include "platform/timer.h"

#include <QElapsedTimer>
#include <QTimer>

#include <limits>
#include <unordered_map>

namespace platform {

namespace {

class SteadyClock : public Clock {
  public:
    SteadyClock() { timer_.start(); }
    int64_t NowMs() const override { return timer_.elapsed(); }

  private:
    QElapsedTimer timer_;
};

Clock* installedClock = nullptr;

class QtTimerEngine : public TimerEngine {
  public:
    void Start(Timer* timer, int intervalMs) override {
        auto& q = timers_[timer];
        // The ticker holds a bare pointer to the timer, so Forget must delete it before the timer
        // is gone.
        if (!q) q = new PreciseTicker([timer] { timer->Fire(); });
        q->Start(intervalMs);
    }
    void Stop(Timer* timer) override {
        auto it = timers_.find(timer);
        if (it != timers_.end()) it->second->Stop();
    }
    void Forget(Timer* timer) override {
        auto it = timers_.find(timer);
        if (it == timers_.end()) return;
        delete it->second;
        timers_.erase(it);
    }

  private:
    std::unordered_map<Timer*, PreciseTicker*> timers_;
};

TimerEngine* installedEngine = nullptr;

} // namespace

Clock& CurrentClock() {
    // Built on the first call, even with another clock installed; its zero is that moment.
    static SteadyClock steady;
    return installedClock ? *installedClock : steady;
}

void InstallClock(Clock* clock) {
    installedClock = clock;
}

TimerEngine& CurrentTimerEngine() {
    static QtTimerEngine qt;
    return installedEngine ? *installedEngine : qt;
}

void InstallTimerEngine(TimerEngine* engine) {
    // Timers already armed stay on their old engine until armed again, so it must outlive them or
    // their next Arm.
    installedEngine = engine;
}

Timer::Timer(std::string name, int interval, bool enabled)
    : name_(std::move(name)), interval_(interval), enabled_(enabled) {
    if (enabled_) Arm();
}

Timer::~Timer() {
    if (armedOn_) armedOn_->Stop(this);
    if (usedEngine_) usedEngine_->Forget(this);
}

void Timer::Arm() {
    // A running countdown is restarted in place: stopped first, the ticker would leave and
    // rejoin the event loop's poll on every new interval.
    const bool restart = enabled_ && interval_ > 0 && armedOn_ == &CurrentTimerEngine();
    if (armedOn_ && !restart) {
        armedOn_->Stop(this);
        armedOn_ = nullptr;
    }
    if (enabled_ && interval_ > 0) {
        armedOn_ = &CurrentTimerEngine();
        if (usedEngine_ && usedEngine_ != armedOn_) usedEngine_->Forget(this);
        usedEngine_ = armedOn_;
        armedAtMs_ = NowMs();
        armedOn_->Start(this, interval_);
    }
}

int64_t Timer::DueMs(int64_t nowMs) const {
    if (interval_ <= 0 || nowMs <= armedAtMs_) return armedAtMs_;
    // The nearest grid point: a tick is delivered a little after it is due, never much before.
    const int64_t k = (nowMs - armedAtMs_ + interval_ / 2) / interval_;
    // Armed at 1000 with interval 100, 1149 gives 1100 and 1150 gives 1200.
    return armedAtMs_ + k * interval_;
}

void Timer::SetInterval(int ms) {
    // An unchanged interval leaves the running grid undisturbed.
    if (ms == interval_) return;
    interval_ = ms;
    if (enabled_) Arm();
}

void Timer::SetEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    Arm();
}

void Timer::Fire() {
    if (enabled_ && OnTimer) OnTimer();
}

} // namespace platform
