#pragma once
#include <QString>

#include <functional>
#include <memory>

namespace platform {

// The click player: a wave file opened once and played on every beat. Without a file or a sound
// device it stays silent and reports nothing.
class ClickPlayer {
  public:
    virtual ~ClickPlayer() = default;
    virtual void SetFileName(const QString& path) = 0;
    virtual QString FileName() const = 0;
    virtual void Open() = 0;
    virtual void Play() = 0;
};

using ClickPlayerFactory = std::function<std::unique_ptr<ClickPlayer>()>;
std::unique_ptr<ClickPlayer> CreateClickPlayer();
void InstallClickPlayerFactory(ClickPlayerFactory factory); // empty restores the audio player
// Made by the real audio player; defined with it.
std::unique_ptr<ClickPlayer> CreateAudioClickPlayer();

} // namespace platform
