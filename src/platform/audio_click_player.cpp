// The click player on the desktop's sound output. One output stream stays open for the whole
// run, playing silence between clicks, and each Play mixes the click into it; a stream opened
// per click would give every click a different delay. The stream is topped up every few
// milliseconds to a small fill level, on a thread of its own.
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QFile>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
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

// The output stream, on a thread of its own so that a busy window never delays a top-up.
class AudioStream : public QObject {
  public:
    explicit AudioStream(ClickMixer& mixer) : mixer_(mixer) {}

    void Start(const PcmSound& sound) {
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
        // Clicks are placed this long after they are asked for: more than the fill level plus
        // a late top-up, so every click gets the same delay.
        mixer_.SetAlignFrames(format.sampleRate() * AlignMs / 1000);
        frameBytes_ = 2 * format.channelCount();
        sink_ = std::make_unique<QAudioSink>(out, format);
        sink_->setBufferSize(format.bytesForDuration(BufferMs * 1000));
        out_ = sink_->start();
        if (!out_ || sink_->error() != QAudio::NoError) {
            Stop();
            return;
        }
        feed_ = std::make_unique<QTimer>();
        feed_->setTimerType(Qt::PreciseTimer);
        feed_->setInterval(FeedMs);
        QObject::connect(feed_.get(), &QTimer::timeout, this, [this] { Feed(); });
        feed_->start();
        Feed();
    }

    void Stop() {
        feed_.reset();
        if (sink_) sink_->stop();
        sink_.reset();
        out_ = nullptr;
        mixer_.SetSound(PcmSound());
    }

    static constexpr int BufferMs = 20;
    static constexpr int FeedMs = 4;
    static constexpr int AlignMs = 30;

  private:
    // Fills what the sink has room for; a device that has failed takes nothing and stays
    // silent.
    void Feed() {
        if (!sink_ || !out_) return;
        if (sink_->error() != QAudio::NoError && sink_->error() != QAudio::UnderrunError) {
            Stop();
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

    ClickMixer& mixer_;
    std::vector<int16_t> buffer_;
    int frameBytes_ = 2;
    std::unique_ptr<QTimer> feed_;
    std::unique_ptr<QAudioSink> sink_;
    QIODevice* out_ = nullptr; // owned by the sink
};

class AudioClickPlayer : public ClickPlayer {
  public:
    ~AudioClickPlayer() override { Close(); }
    void SetFileName(const QString& path) override { fileName_ = path; }
    QString FileName() const override { return fileName_; }

    // Opening the device happens on the stream's thread; until it has, Play is silent.
    void Open() override {
        Close();
        QFile file(fileName_);
        if (fileName_.isEmpty() || !file.open(QIODevice::ReadOnly)) return;
        const PcmSound sound = DecodeWav(file.read(4 << 20));
        if (sound.Empty()) return;
        thread_ = std::make_unique<QThread>();
        thread_->setObjectName(QStringLiteral("ClickAudio"));
        stream_ = new AudioStream(mixer_);
        stream_->moveToThread(thread_.get());
        QObject::connect(thread_.get(), &QThread::finished, stream_, &QObject::deleteLater);
        thread_->start(QThread::TimeCriticalPriority);
        AudioStream* stream = stream_;
        QMetaObject::invokeMethod(
            stream, [stream, sound] { stream->Start(sound); }, Qt::QueuedConnection);
    }

    void Play() override { mixer_.Trigger(SteadyNs()); }

  private:
    void Close() {
        if (!thread_) return;
        AudioStream* stream = stream_;
        QMetaObject::invokeMethod(
            stream, [stream] { stream->Stop(); }, Qt::BlockingQueuedConnection);
        thread_->quit();
        thread_->wait();
        thread_.reset();
        stream_ = nullptr;
    }

    QString fileName_;
    ClickMixer mixer_;
    std::unique_ptr<QThread> thread_;
    AudioStream* stream_ = nullptr; // lives on thread_, deleted when it finishes
};

} // namespace

std::unique_ptr<ClickPlayer> CreateAudioClickPlayer() {
    return std::make_unique<AudioClickPlayer>();
}

} // namespace platform
