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
// the kernel timer cannot be made. Where Qt's loop runs on GLib, the loop's GLib context watches
// the descriptor itself and calls the handler straight away: a tick then goes through none of
// Qt's event delivery, which cost each frame of the dial more than the tick's own work.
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
    void Watch(bool on);
    std::function<void()> onTick_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    struct Source;
    Source* source_ = nullptr; // GLib's watch, when Qt's loop runs on GLib
    void* sourceTag_ = nullptr;
    QTimer* fallback_ = nullptr;
};

} // namespace platform
