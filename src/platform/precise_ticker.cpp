#include "platform/precise_ticker.h"

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>
#include <QTimer>

#include <glib.h>

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

struct PreciseTicker::Source {
    GSource base;
    PreciseTicker* owner;
    static gboolean Dispatch(GSource* source, GSourceFunc, gpointer) {
        reinterpret_cast<Source*>(source)->owner->Expired();
        return G_SOURCE_CONTINUE;
    }
    static GSourceFuncs Funcs;
};

// Ready whenever the descriptor is: no prepare or check of its own.
GSourceFuncs PreciseTicker::Source::Funcs = {nullptr, nullptr, Dispatch, nullptr, nullptr, nullptr};

namespace {

bool LoopRunsOnGlib() {
    const QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance();
    return loop && loop->inherits("QEventDispatcherGlib");
}

} // namespace

PreciseTicker::PreciseTicker(std::function<void()> onTick) : onTick_(std::move(onTick)) {
    fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ >= 0 && LoopRunsOnGlib()) {
        source_ = reinterpret_cast<Source*>(g_source_new(&Source::Funcs, sizeof(Source)));
        source_->owner = this;
        // A handler that runs a nested loop (a box) must not stop its own ticks.
        g_source_set_can_recurse(&source_->base, TRUE);
        GMainContext* context = g_main_context_ref_thread_default(); // the one Qt's loop runs
        g_source_attach(&source_->base, context);
        g_main_context_unref(context);
    } else if (fd_ >= 0) {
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
    if (source_) {
        g_source_destroy(&source_->base);
        g_source_unref(&source_->base);
    }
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
    Watch(true);
}

void PreciseTicker::Watch(bool on) {
    if (!source_) {
        notifier_->setEnabled(on);
    } else if (on && !sourceTag_) {
        sourceTag_ = g_source_add_unix_fd(&source_->base, fd_, G_IO_IN);
    } else if (!on && sourceTag_) {
        g_source_remove_unix_fd(&source_->base, sourceTag_);
        sourceTag_ = nullptr;
    }
}

void PreciseTicker::Stop() {
    if (fallback_) {
        fallback_->stop();
        return;
    }
    itimerspec off{};
    ::timerfd_settime(fd_, 0, &off, nullptr);
    // A stopped ticker is left out of every poll of the event loop.
    Watch(false);
}

void PreciseTicker::Expired() {
    uint64_t expirations = 0;
    if (::read(fd_, &expirations, sizeof expirations) != ssize_t(sizeof expirations)) return;
    if (expirations > 0) onTick_();
}

} // namespace platform
