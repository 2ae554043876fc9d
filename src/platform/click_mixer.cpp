#include "platform/click_mixer.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

uint32_t U32(const char* p) {
    return qFromLittleEndian<quint32>(p);
}
uint16_t U16(const char* p) {
    return qFromLittleEndian<quint16>(p);
}

} // namespace

PcmSound DecodeWav(const QByteArray& bytes) {
    PcmSound none;
    const char* d = bytes.constData();
    const qsizetype n = bytes.size();
    if (n < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0) return none;
    int format = 0, channels = 0, rate = 0, bits = 0;
    bool haveFmt = false;
    qsizetype at = 12;
    while (at + 8 <= n) {
        const char* id = d + at;
        const qsizetype size = qsizetype(U32(d + at + 4));
        const qsizetype body = at + 8;
        if (size < 0 || size > n - body) {
            // A data chunk cut short still holds what was written before the cut.
            if (std::memcmp(id, "data", 4) != 0) return none;
        }
        const qsizetype avail = std::min(size, n - body);
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (avail < 16) return none;
            format = U16(d + body);
            channels = U16(d + body + 2);
            rate = int(U32(d + body + 4));
            bits = U16(d + body + 14);
            if (format == 0xFFFE && avail >= 26) format = U16(d + body + 24); // extensible
            haveFmt = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (!haveFmt || format != 1 || channels < 1 || channels > 2 || rate < 1000 ||
                rate > 384000 || (bits != 16 && bits != 8))
                return none;
            PcmSound s;
            s.SampleRate = rate;
            s.Channels = channels;
            const int bytesPerSample = bits / 8;
            const qsizetype count = avail / bytesPerSample / channels * channels;
            s.Samples.resize(size_t(count));
            const char* p = d + body;
            for (qsizetype i = 0; i < count; ++i) {
                s.Samples[size_t(i)] =
                    bits == 16 ? int16_t(U16(p + 2 * i)) : int16_t((int(uint8_t(p[i])) - 128) << 8);
            }
            return s;
        }
        at = body + size + (size & 1);
    }
    return none;
}

PcmSound ConvertPcm(const PcmSound& sound, int sampleRate, int channels) {
    PcmSound out;
    if (sound.Empty() || sampleRate <= 0 || channels <= 0) return out;
    out.SampleRate = sampleRate;
    out.Channels = channels;
    const int inFrames = sound.Frames();
    const int64_t outFrames = int64_t(inFrames) * sampleRate / sound.SampleRate;
    out.Samples.resize(size_t(outFrames * channels));
    for (int64_t f = 0; f < outFrames; ++f) {
        const double srcPos = double(f) * sound.SampleRate / sampleRate;
        const int i0 = std::min(int(srcPos), inFrames - 1);
        const int i1 = std::min(i0 + 1, inFrames - 1);
        const double frac = srcPos - i0;
        for (int c = 0; c < channels; ++c) {
            // Mono spreads to every channel; extra source channels are averaged into mono.
            auto sample = [&](int frame) {
                if (sound.Channels == channels)
                    return double(sound.Samples[size_t(frame * channels + c)]);
                if (sound.Channels == 1) return double(sound.Samples[size_t(frame)]);
                double sum = 0;
                for (int k = 0; k < sound.Channels; ++k)
                    sum += sound.Samples[size_t(frame * sound.Channels + k)];
                return channels == 1
                           ? sum / sound.Channels
                           : double(sound.Samples[size_t(frame * sound.Channels +
                                                         std::min(c, sound.Channels - 1))]);
            };
            const double v = sample(i0) * (1 - frac) + sample(i1) * frac;
            out.Samples[size_t(f * channels + c)] = int16_t(std::clamp(v, -32768.0, 32767.0));
        }
    }
    return out;
}

void ClickMixer::SetSound(PcmSound sound) {
    std::lock_guard<std::mutex> lock(mutex_);
    sound_ = std::move(sound);
    voices_.clear();
    pending_.clear();
}

void ClickMixer::Trigger(int64_t nowNs) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (sound_.Empty()) return;
    if (pending_.size() < 64) pending_.push_back(nowNs);
}

void ClickMixer::Render(int16_t* out, int frames, int64_t nowNs, int64_t queuedFrames) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int ch = std::max(1, sound_.Channels);
    std::fill(out, out + size_t(frames) * ch, int16_t(0));
    if (sound_.Empty() || frames <= 0) return;
    const int64_t rate = sound_.SampleRate;
    // The frame playing now is written_ - queuedFrames; so frame 0 played this long ago. The
    // estimate is smoothed against the coarse queue figures, and taken afresh after a gap
    // (an underrun or a stall of the device).
    const int64_t playing = std::max<int64_t>(0, written_ - queuedFrames);
    const int64_t origin = nowNs - playing * 1000000000 / rate;
    if (!haveOrigin_ || std::abs(origin - originNs_) > 20000000) {
        originNs_ = origin;
        haveOrigin_ = true;
    } else {
        originNs_ += (origin - originNs_) / 16;
    }
    for (int64_t t : pending_) {
        const int64_t at = (t - originNs_) * rate / 1000000000 + alignFrames_;
        voices_.push_back({std::max(at, written_), 0});
    }
    pending_.clear();

    const int clickFrames = sound_.Frames();
    const int64_t end = written_ + frames;
    for (Voice& v : voices_) {
        if (v.start >= end) continue;
        const int from = int(std::max<int64_t>(0, v.start - written_));
        const int count = std::min(frames - from, clickFrames - v.pos);
        const int16_t* src = sound_.Samples.data() + size_t(v.pos) * ch;
        int16_t* dst = out + size_t(from) * ch;
        for (int i = 0; i < count * ch; ++i)
            dst[i] = int16_t(std::clamp(int(dst[i]) + int(src[i]), -32768, 32767));
        v.pos += count;
    }
    written_ = end;
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                                 [&](const Voice& v) { return v.pos >= clickFrames; }),
                  voices_.end());
}

} // namespace platform
