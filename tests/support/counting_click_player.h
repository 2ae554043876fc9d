// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "platform/sound.h"

namespace platform {

// Test double: counts the plays and records the scheduled times, the active state and the
// offset.
class CountingClickPlayer : public ClickPlayer {
  public:
    void SetFileName(const QString& path) override { fileName_ = path; }
    QString FileName() const override { return fileName_; }
    void Open() override {
        ++Opens;
        PlaysWhenOpened = Plays;
    }
    void Play() override { ++Plays; }
    void PlayAt(int64_t clockMs) override {
        ++Plays;
        Scheduled.push_back(clockMs);
        pendingMs_.push_back(clockMs);
    }
    void PlayAtNs(int64_t steadyNs) override {
        ++Plays;
        ScheduledNs.push_back(steadyNs);
    }
    void CancelScheduled() override {
        ++Cancels;
        DropPending();
    }
    void SetActive(bool active) override {
        if (!active) DropPending();
        Active = active;
        ActiveChanges.push_back(active);
        if (active) ScheduledWhenReadied.push_back(Scheduled.size());
    }
    void SetOffsetMs(int ms) override { OffsetMs = ms; }
    int Opens = 0;
    int PlaysWhenOpened = -1; // clicks asked for before the last Open
    int Plays = 0;            // Play, PlayAt and PlayAtNs
    int Cancels = 0;
    std::vector<int64_t> Scheduled;   // PlayAt, in call order
    std::vector<int64_t> ScheduledNs; // PlayAtNs
    bool Active = false;
    std::vector<bool> ActiveChanges;
    std::vector<size_t> ScheduledWhenReadied; // PlayAt calls made before each SetActive(true)
    int OffsetMs = 0;
    // What a listener hears of the clicks asked for with PlayAt, in time order: one withdrawn,
    // or dropped by the output going idle, before its moment never sounds.
    std::vector<int64_t> HeardMs() const {
        std::vector<int64_t> all = soundedMs_;
        all.insert(all.end(), pendingMs_.begin(), pendingMs_.end());
        std::sort(all.begin(), all.end());
        return all;
    }

  private:
    void DropPending() {
        const int64_t now = platform::NowMs();
        for (int64_t t : pendingMs_)
            if (t <= now) soundedMs_.push_back(t);
        pendingMs_.clear();
    }
    QString fileName_;
    std::vector<int64_t> pendingMs_;
    std::vector<int64_t> soundedMs_;
};

} // namespace platform
