// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/precise_ticker.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

// The kernel's sched_attr, which the C library does not declare.
struct SchedAttr {
    uint32_t Size;
    uint32_t Policy;
    uint64_t Flags;
    int32_t Nice;
    uint32_t Priority;
    uint64_t Runtime; // for the fair scheduler: the slice it asks for, in ns
    uint64_t Deadline;
    uint64_t Period;
};

// A tick must run when it falls due, also beside busy programs on the same cores, which would
// otherwise each finish their turn first (milliseconds apiece). A thread that asks for short
// turns is let in as it wakes; its share of the processor stays what it was. Asked once for
// each thread that waits for ticks; where the kernel knows no such request, nothing changes.
void AskForShortTurns() {
    thread_local bool asked = false;
    if (asked) return;
    asked = true;
    const int policy = ::sched_getscheduler(0);
    if (policy != SCHED_OTHER && policy != SCHED_BATCH) return; // real-time or idle: as it is
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0); // of this thread
    if (errno) return;
    SchedAttr attr{};
    attr.Size = sizeof attr;
    attr.Policy = uint32_t(policy);
    attr.Nice = nice;
    attr.Runtime = 100000; // the shortest the kernel grants
    ::syscall(SYS_sched_setattr, 0, &attr, 0);
}

} // namespace

PreciseTicker::PreciseTicker(std::function<void()> onTick) : onTick_(std::move(onTick)) {
    AskForShortTurns();
    fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ >= 0) {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        notifier_->setEnabled(false); // watched only while it counts down
        QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { Expired(); });
    } else {
        fallback_ = new QTimer(this);
        fallback_->setTimerType(Qt::PreciseTimer);
        QObject::connect(fallback_, &QTimer::timeout, this, [this] { onTick_(); });
    }
}

PreciseTicker::~PreciseTicker() {
    delete notifier_;
    if (fd_ >= 0) ::close(fd_);
}

void PreciseTicker::Start(int intervalMs) {
    if (intervalMs < 1) intervalMs = 1;
    if (fallback_) {
        fallback_->start(intervalMs);
        return;
    }
    itimerspec spec{};
    spec.it_interval.tv_sec = intervalMs / 1000;
    spec.it_interval.tv_nsec = long(intervalMs % 1000) * 1000000L;
    spec.it_value = spec.it_interval; // relative: one interval from now
    ::timerfd_settime(fd_, 0, &spec, nullptr);
    uint64_t drop; // a tick already pending from the former countdown is void
    while (::read(fd_, &drop, sizeof drop) > 0) {
    }
    notifier_->setEnabled(true);
}

void PreciseTicker::Stop() {
    if (fallback_) {
        fallback_->stop();
        return;
    }
    itimerspec off{};
    ::timerfd_settime(fd_, 0, &off, nullptr);
    // A stopped ticker is left out of every poll of the event loop.
    notifier_->setEnabled(false);
}

void PreciseTicker::Expired() {
    uint64_t expirations = 0;
    if (::read(fd_, &expirations, sizeof expirations) != ssize_t(sizeof expirations)) return;
    if (expirations > 0) onTick_();
}

} // namespace platform
