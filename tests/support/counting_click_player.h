#pragma once
#include <QString>

#include "platform/sound.h"

namespace platform {

// Test double: counts the plays.
class CountingClickPlayer : public ClickPlayer {
  public:
    void SetFileName(const QString& path) override { fileName_ = path; }
    QString FileName() const override { return fileName_; }
    void Open() override { ++Opens; }
    void Play() override { ++Plays; }
    int Opens = 0;
    int Plays = 0;

  private:
    QString fileName_;
};

} // namespace platform
