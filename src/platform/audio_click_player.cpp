// SPDX-License-Identifier: GPL-3.0-or-later
// The click player on the desktop's sound server, through PulseAudio's own client library (which
// PipeWire serves too). One playback stream is kept for the run; the server asks for data on its
// own thread, and each block is rendered by the ClickMixer at the frames that sound at the clicks'
// scheduled times. The server's timing reports say when a byte of the stream is heard (the
// server's and the device's latency included), which Qt's audio output does not tell; the mixer
// turns those reports into one steady mapping. While inactive the stream is corked and emptied: the
// server asks for nothing and no thread of ours wakes.
#include <QFile>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/click_mixer.h"
#include "platform/clock.h"
#include "platform/run_time_library.h"
#include "platform/sound.h"

namespace platform {

namespace {

int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The server stamps its timing reports on the wall clock.
int64_t WallNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The steady-clock time of the process clock's zero. The process clock counts whole ms, so the
// moment it steps is found by watching it for at most a few ms; a clock installed by a test may
// never step, and then the reading is as good as a ms.
int64_t ProcessClockZeroNs() {
    const int64_t first = NowMs();
    const int64_t until = SteadyNs() + 3'000'000;
    int64_t ms = first;
    int64_t ns = SteadyNs();
    while (ms == first && ns < until) {
        ms = NowMs();
        ns = SteadyNs();
    }
    return ns - ms * 1'000'000;
}

// libpulse is loaded by the first stream opened, on the opening thread: linked, it and the dozen
// libraries it pulls in (sound file formats and their codecs) were loaded before main, some 2 ms
// of every start.
#define RITMOLEK_PULSE_FUNCTIONS(X)                                                                \
    X(pa_context_connect)                                                                          \
    X(pa_context_disconnect)                                                                       \
    X(pa_context_get_state)                                                                        \
    X(pa_context_new)                                                                              \
    X(pa_context_set_state_callback)                                                               \
    X(pa_context_unref)                                                                            \
    X(pa_operation_unref)                                                                          \
    X(pa_stream_begin_write)                                                                       \
    X(pa_stream_cancel_write)                                                                      \
    X(pa_stream_connect_playback)                                                                  \
    X(pa_stream_cork)                                                                              \
    X(pa_stream_disconnect)                                                                        \
    X(pa_stream_flush)                                                                             \
    X(pa_stream_get_buffer_attr)                                                                   \
    X(pa_stream_get_latency)                                                                       \
    X(pa_stream_get_state)                                                                         \
    X(pa_stream_get_timing_info)                                                                   \
    X(pa_stream_new)                                                                               \
    X(pa_stream_set_latency_update_callback)                                                       \
    X(pa_stream_set_state_callback)                                                                \
    X(pa_stream_set_underflow_callback)                                                            \
    X(pa_stream_set_write_callback)                                                                \
    X(pa_stream_trigger)                                                                           \
    X(pa_stream_unref)                                                                             \
    X(pa_stream_writable_size)                                                                     \
    X(pa_stream_write)                                                                             \
    X(pa_threaded_mainloop_free)                                                                   \
    X(pa_threaded_mainloop_get_api)                                                                \
    X(pa_threaded_mainloop_lock)                                                                   \
    X(pa_threaded_mainloop_new)                                                                    \
    X(pa_threaded_mainloop_set_name)                                                               \
    X(pa_threaded_mainloop_signal)                                                                 \
    X(pa_threaded_mainloop_start)                                                                  \
    X(pa_threaded_mainloop_stop)                                                                   \
    X(pa_threaded_mainloop_unlock)                                                                 \
    X(pa_threaded_mainloop_wait)                                                                   \
    X(pa_timeval_load)                                                                             \
    X(pa_usec_to_bytes)

struct PulseApi {
    RITMOLEK_PULSE_FUNCTIONS(RITMOLEK_LIBRARY_POINTER)
};

// The library's functions, loaded once and kept for the run; null when it cannot be loaded.
const PulseApi* LoadPulse() {
    static const PulseApi* const api =
        platform::LoadRunTimeLibrary<PulseApi>("libpulse.so.0", [](void* library, PulseApi& api) {
            bool ok = true;
            RITMOLEK_PULSE_FUNCTIONS(RITMOLEK_LIBRARY_RESOLVE)
            return ok;
        });
    return api;
}

// Only once a stream has been opened, which needs the library loaded.
const PulseApi& Pa() {
    return *LoadPulse();
}

// The server's playback stream. All of it runs under the threaded main loop's lock.
class PulseStream {
  public:
    explicit PulseStream(ClickMixer& mixer) : mixer_(mixer) {}
    ~PulseStream() { Close(); }

    // Connects to the server and makes the stream, corked. False without a server.
    bool Open(int rate, int channels) {
        if (!LoadPulse()) return false;
        frameBytes_ = size_t(channels) * 2;
        loop_ = Pa().pa_threaded_mainloop_new();
        if (!loop_) return false;
        Pa().pa_threaded_mainloop_set_name(loop_, "ClickAudio");
        context_ = Pa().pa_context_new(Pa().pa_threaded_mainloop_get_api(loop_), "Ritmolek");
        if (!context_) return Fail();
        Pa().pa_context_set_state_callback(context_, &PulseStream::ContextState, this);
        if (Pa().pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return Fail();
        if (Pa().pa_threaded_mainloop_start(loop_) < 0) return Fail();
        Pa().pa_threaded_mainloop_lock(loop_);
        bool ok = WaitContext() && MakeStream(rate, channels);
        Pa().pa_threaded_mainloop_unlock(loop_);
        return ok || Fail();
    }

    void SetCorked(bool corked) {
        if (!stream_) return;
        Pa().pa_threaded_mainloop_lock(loop_);
        if (corked != corked_) {
            corked_ = corked;
            mixer_.Reset(true);
            starting_ = !corked;
            if (corked) {
                // Emptied at the stop, and nothing is written while corked: a start finds the
                // queue empty.
                Drop(Pa().pa_stream_flush(stream_, nullptr, nullptr));
                Drop(Pa().pa_stream_cork(stream_, 1, nullptr, nullptr));
            } else {
                // Filled before the uncork, the stream starts with its data as the server takes
                // the uncork: no flush and no trigger for it to pass to its sink first.
                Fill();
                Drop(Pa().pa_stream_cork(stream_, 0, nullptr, nullptr));
            }
        }
        Pa().pa_threaded_mainloop_unlock(loop_);
    }

    // What makes the queue be written over: a click asked for inside it, one taken back after
    // it was written, or clicks written on a guess of the stream's timing that its first report
    // proved wrong.
    enum class Change { Asked, TakenBack, Misplaced };

    // The queue is written over from the first frame the server has not yet handed to its
    // device, so a click that sounds goes on whole and the mapping stays. What changed the
    // clicks (`change`) is done under the same lock: a block written in between would take a
    // click asked for inside the queue as one due before the block, and play it at the block's
    // first frame, late.
    void Rewrite(Change why, const std::function<void()>& change) {
        Pa().pa_threaded_mainloop_lock(loop_);
        change();
        RewriteLocked(why);
        Pa().pa_threaded_mainloop_unlock(loop_);
    }

    // What the stream keeps queued, the device's part included, and the step the server asks
    // for it in: each ask wakes the thread twice, so the steps are long. A click asked for inside
    // the queue is written over it (Rewrite), so the queue's length costs no click its time.
    static constexpr int TargetMs = 250;
    static constexpr int RequestMs = 125;
    static constexpr pa_usec_t SlowReportUs = 1000; // a report's usual delay is 0.1 ms
    // Room for a write to reach the server before the frames it writes over are read.
    static constexpr int64_t RewriteMarginNs = 2'000'000;

  private:
    void RewriteLocked(Change change) {
        const int64_t fromNs = SteadyNs() + deviceNs_ + RewriteMarginNs;
        if (corked_) return;
        const bool again = change == Change::Asked       ? mixer_.Behind()
                           : change == Change::TakenBack ? mixer_.TakeBackWritten(fromNs)
                                                         : mixer_.TakeBackMisplaced(fromNs);
        if (!again) return;
        if (const int frames = mixer_.RenderAgain(fromNs, again_); frames > 0) {
            const size_t bytes = size_t(frames) * frameBytes_;
            Pa().pa_stream_write(stream_, again_.data(), bytes, nullptr, -int64_t(bytes),
                                 PA_SEEK_RELATIVE);
        }
    }

    // The empty queue is filled to its target at once, in the same breath as the uncork, rather
    // than when the server next asks: the first click is not held up by a round trip (1.4 ms on
    // a null sink). Filled past the start threshold, it starts with the uncork; only a queue
    // left short of it needs the start forced.
    void Fill() {
        size_t bytes = fillBytes_;
        if (const size_t room = Pa().pa_stream_writable_size(stream_); room != size_t(-1))
            bytes = std::max(bytes, room);
        size_t written = 0;
        while (written < bytes) {
            const size_t n = WriteBlock(bytes - written);
            if (n == 0) break;
            written += n;
        }
        if (written < startBytes_) Drop(Pa().pa_stream_trigger(stream_, nullptr, nullptr));
    }

    static void Drop(pa_operation* op) {
        if (op) Pa().pa_operation_unref(op);
    }

    bool Fail() {
        Close();
        return false;
    }

    void Close() {
        if (loop_) Pa().pa_threaded_mainloop_stop(loop_);
        if (stream_) {
            Pa().pa_stream_disconnect(stream_);
            Pa().pa_stream_unref(stream_);
            stream_ = nullptr;
        }
        if (context_) {
            Pa().pa_context_disconnect(context_);
            Pa().pa_context_unref(context_);
            context_ = nullptr;
        }
        if (loop_) Pa().pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
    }

    bool WaitContext() {
        for (;;) {
            const pa_context_state_t s = Pa().pa_context_get_state(context_);
            if (s == PA_CONTEXT_READY) return true;
            if (!PA_CONTEXT_IS_GOOD(s)) return false;
            Pa().pa_threaded_mainloop_wait(loop_);
        }
    }

    bool MakeStream(int rate, int channels) {
        pa_sample_spec spec;
        spec.format = PA_SAMPLE_S16LE;
        spec.rate = uint32_t(rate);
        spec.channels = uint8_t(channels);
        stream_ = Pa().pa_stream_new(context_, "Metronome click", &spec, nullptr);
        if (!stream_) return false;
        Pa().pa_stream_set_state_callback(stream_, &PulseStream::StreamState, this);
        Pa().pa_stream_set_write_callback(stream_, &PulseStream::Write, this);
        Pa().pa_stream_set_underflow_callback(stream_, &PulseStream::Underflow, this);
        Pa().pa_stream_set_latency_update_callback(stream_, &PulseStream::TimingUpdate, this);
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(Pa().pa_usec_to_bytes(pa_usec_t(TargetMs) * 1000, &spec));
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(Pa().pa_usec_to_bytes(pa_usec_t(RequestMs) * 1000, &spec));
        attr.fragsize = uint32_t(-1);
        const auto flags =
            pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING |
                              PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
        if (Pa().pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0)
            return false;
        for (;;) {
            const pa_stream_state_t s = Pa().pa_stream_get_state(stream_);
            if (s == PA_STREAM_READY) break;
            if (!PA_STREAM_IS_GOOD(s)) return false;
            Pa().pa_threaded_mainloop_wait(loop_);
        }
        // The server may have chosen other figures than those asked for.
        fillBytes_ = attr.tlength;
        startBytes_ = attr.tlength;
        if (const pa_buffer_attr* got = Pa().pa_stream_get_buffer_attr(stream_)) {
            startBytes_ = got->prebuf == uint32_t(-1) ? 0 : got->prebuf;
            fillBytes_ = std::max(got->tlength, startBytes_);
        }
        fillBytes_ -= fillBytes_ % frameBytes_;
        return true;
    }

    int64_t LatencyNsLocked() {
        pa_usec_t usec = 0;
        int negative = 0;
        if (Pa().pa_stream_get_latency(stream_, &usec, &negative) < 0)
            return int64_t(TargetMs) * 1'000'000;
        return (negative ? -1 : 1) * int64_t(usec) * 1000;
    }

    static void ContextState(pa_context*, void* self) {
        Pa().pa_threaded_mainloop_signal(static_cast<PulseStream*>(self)->loop_, 0);
    }
    static void StreamState(pa_stream*, void* self) {
        Pa().pa_threaded_mainloop_signal(static_cast<PulseStream*>(self)->loop_, 0);
    }
    // Each timing report of the server says which byte of the stream its sink read last and
    // when (the server's own stamp), and how long the sink takes to play what it read: one exact
    // point of the mapping. The library's interpolated latency is not used for it: it is smoothed
    // and held from going back, and after a restart it reads 0 for a few hundred ms.
    static void TimingUpdate(pa_stream* s, void* selfPtr) {
        auto* self = static_cast<PulseStream*>(selfPtr);
        const pa_timing_info* timing = Pa().pa_stream_get_timing_info(s);
        if (!timing) return;
        // The sink's block: a sink that renders in blocks loses the one it is in when a stream
        // starts, so the first click of a start goes after it.
        self->mixer_.SetLeadNs(int64_t(timing->configured_sink_usec) * 1000);
        if (!timing->playing || self->corked_) return;
        // A report the server was slow to answer is stale by some part of that delay.
        if (timing->read_index_corrupt || timing->write_index_corrupt ||
            timing->transport_usec > SlowReportUs)
            return;
        const int64_t queued =
            (timing->write_index - timing->read_index) / int64_t(self->frameBytes_);
        const int64_t stampNs = int64_t(Pa().pa_timeval_load(&timing->timestamp)) * 1000;
        self->deviceNs_ = int64_t(timing->sink_usec) * 1000;
        const int64_t steadyNs = stampNs + (SteadyNs() - WallNs());
        if (self->mixer_.Observe(self->mixer_.Written() - queued, steadyNs + self->deviceNs_))
            self->RewriteLocked(Change::Misplaced);
    }
    static void Underflow(pa_stream*, void* selfPtr) {
        auto* self = static_cast<PulseStream*>(selfPtr);
        self->mixer_.Reset();
    }

    static void Write(pa_stream*, size_t bytes, void* selfPtr) {
        auto* self = static_cast<PulseStream*>(selfPtr);
        // Corked, the queue is left empty: a click asked for by then (a Start's first, asked
        // for before the output is readied) waits for the start, which fills it.
        if (!self->corked_) self->WriteBlock(bytes);
    }

    // Renders and writes up to `bytes` (what one buffer of the library holds); gives what was
    // written.
    size_t WriteBlock(size_t bytes) {
        // Until the server's first timing report of the stream playing, the mapping is placed
        // by a guess, which then gives way to the reports. The library's latency figure is stale
        // or 0 for a while after a start; an empty queue holds nothing, so its first frame
        // sounds once the device has played what it holds.
        const int64_t firstNs =
            SteadyNs() + (std::exchange(starting_, false) ? deviceNs_ : LatencyNsLocked());
        void* data = nullptr;
        size_t size = bytes;
        if (Pa().pa_stream_begin_write(stream_, &data, &size) < 0 || !data) return 0;
        size -= size % frameBytes_;
        if (size == 0) {
            Pa().pa_stream_cancel_write(stream_);
            return 0;
        }
        mixer_.Render(static_cast<int16_t*>(data), int(size / frameBytes_), firstNs, false);
        Pa().pa_stream_write(stream_, data, size, nullptr, 0, PA_SEEK_RELATIVE);
        return size;
    }

    ClickMixer& mixer_;
    std::vector<int16_t> again_; // frames rendered again
    int64_t deviceNs_ = 0;       // what the device holds beyond the queue, as last reported
    size_t frameBytes_ = 2;
    uint32_t fillBytes_ = 0;  // the queue's target, and at least the start threshold
    uint32_t startBytes_ = 0; // the start threshold: what the server waits for before it plays
    bool corked_ = true;
    bool starting_ = false; // the next block is the first of a start
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
};

class AudioClickPlayer : public ClickPlayer {
  public:
    ~AudioClickPlayer() override {
        FinishOpening();
        stream_.reset();
    }
    void SetFileName(const QString& path) override { fileName_ = path; }
    QString FileName() const override { return fileName_; }

    // Connects to the server with the stream corked: a click player that is never made active
    // costs nothing. The connection takes a few round trips to the server, so it is made on a
    // thread of its own while the caller goes on; what needs the stream waits for it.
    void Open() override {
        FinishOpening();
        stream_.reset();
        active_ = false;
        QFile file(fileName_);
        if (fileName_.isEmpty() || !file.open(QIODevice::ReadOnly)) return;
        const PcmSound sound = DecodeWav(file.read(4 << 20));
        if (sound.Empty()) return;
        zeroNs_ = ProcessClockZeroNs();
        mixer_.SetSound(sound);
        opening_ = std::thread([this, rate = sound.SampleRate, channels = sound.Channels] {
            auto stream = std::make_unique<PulseStream>(mixer_);
            if (!stream->Open(rate, channels)) {
                mixer_.SetSound(PcmSound());
                return;
            }
            stream_ = std::move(stream);
        });
    }

    // Old callers give no time: the click goes a fixed delay ahead, so that evenly asked clicks
    // sound evenly.
    void Play() override {
        if (!active_) SetActive(true);
        PlayAtNs(SteadyNs() + PlayDelayNs);
    }
    void PlayAt(int64_t clockMs) override { PlayAtNs(zeroNs_ + clockMs * 1'000'000); }
    void PlayAtNs(int64_t steadyNs) override {
        if (!Ready()) {
            mixer_.Schedule(steadyNs);
            return;
        }
        stream_->Rewrite(PulseStream::Change::Asked, [&] { mixer_.Schedule(steadyNs); });
    }
    // A click already queued in the stream would still sound, with no beat under it (the
    // beat was re-timed): it is taken back.
    void CancelScheduled() override {
        if (!Ready()) {
            mixer_.CancelScheduled();
            return;
        }
        stream_->Rewrite(PulseStream::Change::TakenBack, [&] { mixer_.CancelScheduled(); });
    }

    void SetActive(bool active) override {
        active_ = active;
        if (!active) mixer_.CancelScheduled();
        // A stream still being made starts corked: going idle needs no wait for it.
        if (!active && opening_.joinable()) return;
        FinishOpening();
        if (stream_) stream_->SetCorked(!active);
    }

    void SetOffsetMs(int ms) override {
        mixer_.SetOffsetNs(int64_t(std::clamp(ms, -OffsetRangeMs, OffsetRangeMs)) * 1'000'000);
    }

  private:
    static constexpr int64_t PlayDelayNs = 30'000'000;
    bool Ready() const { return active_ && !opening_.joinable() && stream_; }
    void FinishOpening() {
        if (opening_.joinable()) opening_.join();
    }

    QString fileName_;
    ClickMixer mixer_;
    std::unique_ptr<PulseStream> stream_;
    int64_t zeroNs_ = 0;
    bool active_ = false;
    std::thread opening_; // making stream_, from Open until a use waits for it
};

} // namespace

std::unique_ptr<ClickPlayer> CreateAudioClickPlayer() {
    return std::make_unique<AudioClickPlayer>();
}

} // namespace platform
