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
// Trigger. Blocks are rendered at uneven moments, so a click is not simply put at the start of
// the next block: the mixer keeps the wall-clock time at which frame 0 of the stream played
// (from how much is still queued at each render) and places each click at the frame that plays
// AlignFrames after its trigger. Every click then has the same delay, as long as the queue
// never holds more than AlignFrames. Trigger and Render may run on different threads.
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
    // Writes the next frames of output (interleaved, Channels() per frame) at nowNs, while
    // queuedFrames already written are still waiting to be played.
    void Render(int16_t* out, int frames, int64_t nowNs, int64_t queuedFrames);

  private:
    struct Voice {
        int64_t start; // stream frame where the click begins
        int pos;       // frames of the click already played
    };
    PcmSound sound_;
    int alignFrames_ = 0;
    std::mutex mutex_;
    std::vector<int64_t> pending_;
    int64_t written_ = 0;  // frames rendered so far
    int64_t originNs_ = 0; // when frame 0 played, as estimated
    bool haveOrigin_ = false;
    std::vector<Voice> voices_;
};

} // namespace platform
