#pragma once
#include <QByteArray>

#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {

// A decoded wave sound: 16-bit samples, interleaved.
struct PcmSound {
    int SampleRate = 0;
    int Channels = 0;
    std::vector<int16_t> Samples;
    int Frames() const { return Channels > 0 ? int(Samples.size()) / Channels : 0; }
    bool Empty() const { return Samples.empty(); }
};

// Decodes a RIFF/WAVE file holding 16-bit PCM (or 8-bit PCM) in one or two channels. Anything
// else, truncated or corrupt, gives an empty sound.
PcmSound DecodeWav(const QByteArray& bytes);

// Converts a sound to another rate and channel count (linear interpolation).
PcmSound ConvertPcm(const PcmSound& sound, int sampleRate, int channels);

// Produces the output stream of the click player: silence, with the click mixed in for every
// Trigger. Rendering pulls come at uneven moments, so each click is placed inside the block by
// how long ago it was triggered: a click starts AlignFrames after its trigger in stream time,
// whenever the pull happens to come, as long as pulls are less than AlignFrames apart.
// Trigger and Render may run on different threads.
class ClickMixer {
  public:
    // The sound must already be in the output's rate and channel count.
    void SetSound(PcmSound sound);
    void SetAlignFrames(int frames) { alignFrames_ = frames; }
    int AlignFrames() const { return alignFrames_; }
    int Channels() const { return sound_.Channels; }
    int SampleRate() const { return sound_.SampleRate; }

    // A click triggered at nowNs (a monotonic clock in nanoseconds).
    void Trigger(int64_t nowNs);
    // Writes frames of output (interleaved, Channels() per frame), the pull happening at nowNs.
    void Render(int16_t* out, int frames, int64_t nowNs);

  private:
    struct Voice {
        int64_t startIn; // frames from the current block start until the click begins
        int pos;         // frames of the click already played
    };
    PcmSound sound_;
    int alignFrames_ = 0;
    std::mutex mutex_;
    std::vector<int64_t> pending_;
    std::vector<Voice> voices_;
};

} // namespace platform
