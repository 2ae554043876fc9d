#include "platform/clock.h"
#include "platform/manual_scheduler.h"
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
    static SteadyClock steady;
    return installedClock ? *installedClock : steady;
}

void InstallClock(Clock* clock) { installedClock = clock; }

TimerEngine& CurrentTimerEngine() {
    static QtTimerEngine qt;
    return installedEngine ? *installedEngine : qt;
}

void InstallTimerEngine(TimerEngine* engine) { installedEngine = engine; }

Timer::Timer(std::string name, int interval, bool enabled)
    : name_(std::move(name)), interval_(interval), enabled_(enabled) {
    if (enabled_) Arm();
}

Timer::~Timer() {
    if (armedOn_) armedOn_->Stop(this);
    if (usedEngine_) usedEngine_->Forget(this);
}

void Timer::Arm() {
    if (armedOn_) {
        armedOn_->Stop(this);
        armedOn_ = nullptr;
    }
    if (enabled_ && interval_ > 0) {
        armedOn_ = &CurrentTimerEngine();
        if (usedEngine_ && usedEngine_ != armedOn_) usedEngine_->Forget(this);
        usedEngine_ = armedOn_;
        armedOn_->Start(this, interval_);
    }
}

void Timer::SetInterval(int ms) {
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

ManualScheduler::~ManualScheduler() { Uninstall(); }

void ManualScheduler::Install() {
    InstallClock(this);
    InstallTimerEngine(this);
    installed_ = true;
}

void ManualScheduler::Uninstall() {
    if (!installed_) return;
    InstallClock(nullptr);
    InstallTimerEngine(nullptr);
    installed_ = false;
}

void ManualScheduler::Start(Timer* timer, int intervalMs) {
    armed_[timer] = Entry{now_ + intervalMs, intervalMs, nextOrder_++};
}

void ManualScheduler::Stop(Timer* timer) { armed_.erase(timer); }

bool ManualScheduler::IsArmed(const Timer* timer) const {
    return armed_.count(const_cast<Timer*>(timer)) != 0;
}

int64_t ManualScheduler::DueTime(const Timer* timer) const {
    auto it = armed_.find(const_cast<Timer*>(timer));
    return it == armed_.end() ? -1 : it->second.due;
}

void ManualScheduler::Advance(int64_t ms) {
    const int64_t end = now_ + ms;
    for (;;) {
        Timer* next = nullptr;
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
