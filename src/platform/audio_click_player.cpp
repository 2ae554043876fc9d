// Placeholder until the audio player is written: silent.
#include "platform/sound.h"

namespace platform {
namespace {
class SilentPlayer : public CountingClickPlayer {};
} // namespace
std::unique_ptr<ClickPlayer> CreateAudioClickPlayer() { return std::make_unique<SilentPlayer>(); }
} // namespace platform
