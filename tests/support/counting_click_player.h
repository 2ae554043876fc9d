#pragma once
#include <QString>

#include <cstdint>
#include <vector>

#include "platform/sound.h"

namespace platform {

// Test double: counts the plays and records the scheduled times, the active state and the
// offset.
class CountingClickPlayer : public ClickPlayer {
  public:
    void SetFileName(const QString& path) override { fileName_ = path; }
    QString FileName() const override { return fileName_; }
    void Open() override { ++Opens; }
    void Play() override { ++Plays; }
    void PlayAt(int64_t clockMs) override {
        ++Plays;
        Scheduled.push_back(clockMs);
    }
    void PlayAtNs(int64_t steadyNs) override {
        ++Plays;
        ScheduledNs.push_back(steadyNs);
    }
    void CancelScheduled() override { ++Cancels; }
    void SetActive(bool active) override {
        Active = active;
        ActiveChanges.push_back(active);
        if (active) ScheduledWhenReadied.push_back(Scheduled.size());
    }
    void SetOffsetMs(int ms) override { OffsetMs = ms; }
    int Opens = 0;
    int Plays = 0; // Play, PlayAt and PlayAtNs
    int Cancels = 0;
    std::vector<int64_t> Scheduled;   // PlayAt, in call order
    std::vector<int64_t> ScheduledNs; // PlayAtNs
    bool Active = false;
    std::vector<bool> ActiveChanges;
    std::vector<size_t> ScheduledWhenReadied; // PlayAt calls made before each SetActive(true)
    int OffsetMs = 0;

  private:
    QString fileName_;
};

} // namespace platform
