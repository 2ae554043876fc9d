// The click player on the desktop's sound output. One output stream stays open for the whole
// run, playing silence between clicks, and each Play mixes the click into it; a stream opened
// per click would give every click a different delay.
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QFile>
#include <QIODevice>
#include <QMediaDevices>

#include <chrono>
#include <memory>

#include "platform/click_mixer.h"
#include "platform/sound.h"

namespace platform {

namespace {

int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The stream the sink pulls from: endless, rendered by the mixer.
class MixerDevice : public QIODevice {
  public:
    explicit MixerDevice(ClickMixer& mixer) : mixer_(mixer) {}
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return 1 << 16; }

  protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const int frameBytes = 2 * std::max(1, mixer_.Channels());
        const int frames = int(std::min<qint64>(maxSize, 1 << 20) / frameBytes);
        if (frames <= 0) return 0;
        mixer_.Render(reinterpret_cast<int16_t*>(data), frames, SteadyNs());
        return qint64(frames) * frameBytes;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    ClickMixer& mixer_;
};

class AudioClickPlayer : public ClickPlayer {
  public:
    ~AudioClickPlayer() override {
        if (sink_) sink_->stop();
    }
    void SetFileName(const QString& path) override { fileName_ = path; }
    QString FileName() const override { return fileName_; }

    void Open() override {
        if (sink_) {
            sink_->stop();
            sink_.reset();
        }
        device_.reset();
        QFile file(fileName_);
        if (fileName_.isEmpty() || !file.open(QIODevice::ReadOnly)) return;
        const PcmSound sound = DecodeWav(file.read(4 << 20));
        if (sound.Empty()) return;

        const QAudioDevice out = QMediaDevices::defaultAudioOutput();
        if (out.isNull()) return;
        QAudioFormat format;
        format.setSampleRate(sound.SampleRate);
        format.setChannelCount(sound.Channels);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!out.isFormatSupported(format)) {
            format = out.preferredFormat();
            format.setSampleFormat(QAudioFormat::Int16);
            if (!out.isFormatSupported(format)) return;
        }
        mixer_.SetSound(ConvertPcm(sound, format.sampleRate(), format.channelCount()));
        // Pulls come every few milliseconds; clicks are placed as if each pull came this long
        // after the click was asked for, which keeps their delay the same.
        mixer_.SetAlignFrames(format.sampleRate() * AlignMs / 1000);

        device_ = std::make_unique<MixerDevice>(mixer_);
        device_->open(QIODevice::ReadOnly);
        sink_ = std::make_unique<QAudioSink>(out, format);
        sink_->setBufferSize(format.bytesForDuration(BufferMs * 1000));
        sink_->start(device_.get());
        if (sink_->error() != QAudio::NoError) {
            sink_.reset();
            device_.reset();
        }
    }

    void Play() override {
        if (sink_) mixer_.Trigger(SteadyNs());
    }

    static constexpr int BufferMs = 20;
    static constexpr int AlignMs = 15;

  private:
    QString fileName_;
    ClickMixer mixer_;
    std::unique_ptr<MixerDevice> device_;
    std::unique_ptr<QAudioSink> sink_;
};

} // namespace

std::unique_ptr<ClickPlayer> CreateAudioClickPlayer() {
    return std::make_unique<AudioClickPlayer>();
}

} // namespace platform
