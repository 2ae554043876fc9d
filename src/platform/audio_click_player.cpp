// The click player on the desktop's sound output. One output stream stays open for the whole
// run, playing silence between clicks, and each Play mixes the click into it; a stream opened
// per click would give every click a different delay. The stream is topped up every few
// milliseconds to a small fill level.
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QFile>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/click_mixer.h"
#include "platform/sound.h"

namespace platform {

namespace {

int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class AudioClickPlayer : public ClickPlayer {
  public:
    ~AudioClickPlayer() override {
        feed_.stop();
        if (sink_) sink_->stop();
    }
    void SetFileName(const QString& path) override { fileName_ = path; }
    QString FileName() const override { return fileName_; }

    void Open() override {
        feed_.stop();
        if (sink_) {
            sink_->stop();
            sink_.reset();
        }
        out_ = nullptr;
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

        frameBytes_ = 2 * format.channelCount();
        sink_ = std::make_unique<QAudioSink>(out, format);
        sink_->setBufferSize(format.bytesForDuration(BufferMs * 1000));
        out_ = sink_->start();
        if (!out_ || sink_->error() != QAudio::NoError) {
            sink_.reset();
            out_ = nullptr;
            return;
        }
        feed_.setTimerType(Qt::PreciseTimer);
        feed_.setInterval(FeedMs);
        feed_.disconnect();
        QObject::connect(&feed_, &QTimer::timeout, [this] { Feed(); });
        feed_.start();
        Feed();
    }
    void Play() override {
        if (sink_) mixer_.Trigger(SteadyNs());
    }

    static constexpr int BufferMs = 20;
    static constexpr int FeedMs = 4;
    static constexpr int AlignMs = 30; // more than the fill level plus a late feed

  private:
    // Fills what the sink has room for; a device that has failed takes nothing and stays
    // silent.
    void Feed() {
        if (!sink_ || !out_) return;
        if (sink_->error() != QAudio::NoError && sink_->error() != QAudio::UnderrunError) {
            feed_.stop();
            return;
        }
        const qsizetype freeBytes = sink_->bytesFree();
        const int frames = int(freeBytes / frameBytes_);
        if (frames <= 0) return;
        const int64_t queued = (sink_->bufferSize() - freeBytes) / frameBytes_;
        buffer_.resize(size_t(frames) * size_t(frameBytes_ / 2));
        mixer_.Render(buffer_.data(), frames, SteadyNs(), queued);
        out_->write(reinterpret_cast<const char*>(buffer_.data()), qint64(frames) * frameBytes_);
    }

    QString fileName_;
    ClickMixer mixer_;
    std::vector<int16_t> buffer_;
    int frameBytes_ = 2;
    QTimer feed_;
    std::unique_ptr<QAudioSink> sink_;
    QIODevice* out_ = nullptr; // owned by the sink
};

} // namespace

std::unique_ptr<ClickPlayer> CreateAudioClickPlayer() {
    return std::make_unique<AudioClickPlayer>();
}

} // namespace platform
