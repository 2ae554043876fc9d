// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QObject>

#include <cstdint>
#include <functional>

class QSocketNotifier;
class QTimer;

namespace platform {

// A periodic tick on the monotonic clock, due at start + k x interval to the microsecond. The
// event loop rounds its own timer waits up to whole milliseconds, so a QTimer tick comes up to
// 1 ms late at random; a kernel timer whose descriptor the loop watches wakes it on time. Ticks
// missed while a handler ran are dropped, not caught up. Falls back to a precise QTimer where
// the kernel timer cannot be made.
class PreciseTicker : public QObject {
  public:
    explicit PreciseTicker(std::function<void()> onTick);
    ~PreciseTicker() override;
    PreciseTicker(const PreciseTicker&) = delete;
    PreciseTicker& operator=(const PreciseTicker&) = delete;

    void Start(int intervalMs); // restarts the countdown
    void Stop();

  private:
    void Expired();
    std::function<void()> onTick_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* fallback_ = nullptr;
};

} // namespace platform
