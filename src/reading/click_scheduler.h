// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <memory>

#include "platform/sound.h"
#include "platform/timer.h"

// The beat's clicks on the click player: the click of the beat being delivered, and the next one
// queued a beat ahead so that it sounds when the target jumps; a click queued on a grid that no
// longer holds (a new rate, the sound switched) is withdrawn. When the beat comes and whether
// the sound is wanted are the caller's: every call says whether clicks are to sound now (the
// sound on and the display running).
namespace reading {

class ClickScheduler {
  public:
    explicit ClickScheduler(const platform::Timer& beat) : beat_(beat) {}

    // The player, on its sound file; without one every call is silent.
    void SetPlayer(std::unique_ptr<platform::ClickPlayer> player, int offsetMs);
    // Opens the player's output, once: it is not needed for the first screen, and opening it
    // loads the sound library and connects to the sound server.
    void OpenOutput();
    platform::ClickPlayer* Player() const { return player_.get(); }
    void SetOffsetMs(int ms);
    // The sound output runs only while clicks may come; stopped, it goes idle.
    void SetActive(bool active);

    // A start: no click of the new run has been asked for yet.
    void Reset() { lastDueMs_ = queuedDueMs_ = -1; }
    // The click of the beat being delivered (the beat timer's due moment, or now for a beat the
    // timer does not run yet), and the next one queued. A second call for the same beat adds no
    // second click.
    void ClickBeat(bool on);
    // Queues the next beat's click, a beat ahead of the timer's due moment.
    void QueueNext(bool on);
    // The rate changed: the click queued on the old grid goes, the new grid's is queued.
    void Regrid(bool on);
    // The beat is held (the dial's weight taken): the click queued for its next beat goes, and
    // none is queued until the beat runs again, when QueueNext queues its first as a start does.
    void Withdraw();
    // The sound was switched between beats: the output follows, and when it is on the coming
    // beat's click is queued.
    void SoundSwitched(bool on);

  private:
    const platform::Timer& beat_;
    std::unique_ptr<platform::ClickPlayer> player_;
    bool opened_ = false;
    int64_t lastDueMs_ = -1;
    int64_t queuedDueMs_ = -1;
    bool beforeTimer_ = false; // the last click was a start's first, asked before the timer ran
};

} // namespace reading
