// SPDX-License-Identifier: GPL-3.0-or-later
#include "reading/click_scheduler.h"

#include <utility>

#include "platform/clock.h"

namespace reading {

void ClickScheduler::SetPlayer(std::unique_ptr<platform::ClickPlayer> player, int offsetMs) {
    player_ = std::move(player);
    SetOffsetMs(offsetMs);
}

void ClickScheduler::OpenOutput() {
    if (opened_ || !player_) return;
    opened_ = true;
    player_->Open();
}

void ClickScheduler::SetOffsetMs(int ms) {
    if (player_) player_->SetOffsetMs(ms);
}

void ClickScheduler::SetActive(bool active) {
    if (player_) player_->SetActive(active);
}

void ClickScheduler::ClickBeat(bool on) {
    // A screen shown while stopped is not a beat.
    if (!on || !player_) return;
    const int64_t now = platform::NowMs();
    const bool ticking = beat_.Enabled();
    const int64_t due = ticking ? beat_.DueMs(now) : now;
    // The click of this beat was queued a beat ahead; a beat that was not (the first of a
    // start, the first after the rate changed) sounds as soon as it can. A second call for the
    // same beat (a new screen composed inside it) adds no second click.
    if (due == lastDueMs_) return;
    if (due != queuedDueMs_) {
        player_->CancelScheduled();
        player_->PlayAt(due);
    }
    lastDueMs_ = due;
    queuedDueMs_ = -1;
    beforeTimer_ = !ticking;
    if (ticking) QueueNext(on);
}

void ClickScheduler::QueueNext(bool on) {
    if (!on || !player_ || !beat_.Enabled()) return;
    // A start's first click was asked for before the timer ran; the timer's grid, which the
    // later clicks keep, may have begun a ms after it.
    if (std::exchange(beforeTimer_, false) && lastDueMs_ < beat_.ArmedAtMs()) {
        player_->CancelScheduled();
        player_->PlayAt(beat_.ArmedAtMs());
        lastDueMs_ = beat_.ArmedAtMs();
    }
    const int64_t next = beat_.DueMs(platform::NowMs()) + beat_.Interval();
    if (next == queuedDueMs_) return;
    player_->PlayAt(next);
    queuedDueMs_ = next;
}

void ClickScheduler::Regrid(bool on) {
    // A running beat starts a new grid now: the click queued on the old one goes.
    if (!on || !player_) return;
    player_->CancelScheduled();
    queuedDueMs_ = -1;
    QueueNext(on);
}

void ClickScheduler::Withdraw() {
    if (!player_ || queuedDueMs_ < 0) return;
    player_->CancelScheduled();
    queuedDueMs_ = -1;
}

void ClickScheduler::SoundSwitched(bool on) {
    if (!player_) return;
    player_->SetActive(on);
    queuedDueMs_ = -1;
    if (!on || !beat_.Enabled()) return;
    // Between two beats: the coming beat's click is the one to queue. The nearest grid point
    // is the coming beat in the second half of a beat, and the one just delivered in the first.
    const int64_t now = platform::NowMs();
    const int64_t nearest = beat_.DueMs(now);
    const int64_t next = nearest > now ? nearest : nearest + beat_.Interval();
    player_->PlayAt(next);
    queuedDueMs_ = next;
}

} // namespace reading
