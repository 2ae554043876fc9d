// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

// The click player: a wave file opened once and played on every beat, each click at the time it
// is scheduled for. Without a file or a sound device it stays silent and reports nothing. When
// to click, and whether the sound is on, is the beat's to say.
class ClickPlayer {
  public:
    virtual ~ClickPlayer() = default;
    virtual void SetFileName(const QString& path) = 0;
    virtual QString FileName() const = 0;
    virtual void Open() = 0;
    // A click as soon as the output can give every such click the same delay (readies the output
    // when it is idle).
    virtual void Play() = 0;
    // A click whose first sample should sound at clockMs on the process clock (platform/clock.h),
    // moved by the offset. A time already past plays at once; a time ahead waits, so a click is
    // on time only when it is asked for at least the output's latency early.
    virtual void PlayAt(int64_t clockMs) = 0;
    // The same on the steady clock (std::chrono::steady_clock), in nanoseconds.
    virtual void PlayAtNs(int64_t steadyNs) = 0;
    // Drops the clicks asked for that have not begun to sound (the beat was re-timed).
    virtual void CancelScheduled() = 0;
    // false: the output goes idle (no wake-ups) and scheduled clicks are dropped; true: it is
    // readied, so that a PlayAt at least the latency ahead is on time. Clicks asked for while
    // idle wait for it: one due at once and asked before readying is the first thing written.
    virtual void SetActive(bool active) = 0;
    // Moves every later click against the picture: positive is later. Held to OffsetRangeMs.
    virtual void SetOffsetMs(int ms) = 0;
    static constexpr int OffsetRangeMs = 300;
};

using ClickPlayerFactory = std::function<std::unique_ptr<ClickPlayer>()>;
std::unique_ptr<ClickPlayer> CreateClickPlayer();
void InstallClickPlayerFactory(ClickPlayerFactory factory); // empty restores the audio player
// Made by the real audio player; defined with it.
std::unique_ptr<ClickPlayer> CreateAudioClickPlayer();

} // namespace platform
