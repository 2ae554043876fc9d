// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/precise_ticker.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

PreciseTicker::PreciseTicker(std::function<void()> onTick) : onTick_(std::move(onTick)) {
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
