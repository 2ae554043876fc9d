// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/click_mixer.h"

#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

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
                    return double(sound.Samples[size_t(frame) * channels + c]);
                if (sound.Channels == 1) return double(sound.Samples[size_t(frame)]);
                double sum = 0;
                for (int k = 0; k < sound.Channels; ++k)
                    sum += sound.Samples[size_t(frame) * sound.Channels + k];
                return channels == 1 ? sum / sound.Channels
                                     : double(sound.Samples[size_t(frame) * sound.Channels +
                                                            std::min(c, sound.Channels - 1)]);
            };
            const double v = sample(i0) * (1 - frac) + sample(i1) * frac;
            out.Samples[size_t(f * channels + c)] = int16_t(std::clamp(v, -32768.0, 32767.0));
        }
    }
    return out;
}

namespace {
// The device's rate comes from a line fitted to the reports since the anchor (older ones
// forgotten over about MemoryS seconds, so that a clock that wanders is followed), weighed
// against the rate known before (the nominal one, or what was learned) by how well the reports
// pin the slope down, PriorPpm being how far off that may be: no step when the fit takes over.
// What offset is left against the line is taken out by the rate over about Tau seconds, never
// faster than MaxSlewPpm; while the anchor is new (its report may be off) both are shorter.
constexpr double Tau = 4;
constexpr double YoungTau = 0.25;
constexpr double MemoryS = 30;
constexpr double PriorPpm = 1000;
constexpr double LearnPpm = 30; // a fit this good is kept for the next anchor
constexpr double MaxSlewPpm = 150;
constexpr double MaxDrift = 5e-3; // of the nominal rate; a null sink was seen 0.17 % fast
} // namespace

void StreamClock::SetSampleRate(int rate) {
    nominal_ = std::max(1, rate);
    drift_ = 0;
    rate_ = nominal_;
    Reset();
}

void StreamClock::Reset() {
    anchored_ = false;
    provisional_ = false;
}

void StreamClock::Anchor(int64_t frame, int64_t ns) {
    anchored_ = true;
    provisional_ = false;
    anchorNs_ = ns;
    anchorFrame_ = double(frame);
    rate_ = nominal_ + drift_;
    priorDrift_ = drift_;
    outliers_ = 0;
    baseNs_ = ns;
    baseFrame_ = frame;
    lastNs_ = ns;
    youngNs_ = ns;
    fit_ = {};
    AddToFit(frame, ns);
    ++anchors_;
}

double StreamClock::ExactFrameAt(int64_t ns) const {
    return anchorFrame_ + double(ns - anchorNs_) * rate_ / 1e9;
}

int64_t StreamClock::FrameAt(int64_t ns) const {
    return int64_t(std::llround(ExactFrameAt(ns)));
}

int64_t StreamClock::TimeAt(int64_t frame) const {
    return anchorNs_ + int64_t(std::llround((double(frame) - anchorFrame_) * 1e9 / rate_));
}

void StreamClock::ObserveProvisional(int64_t frame, int64_t ns) {
    if (anchored_) return;
    Anchor(frame, ns);
    provisional_ = true;
}

void StreamClock::AddToFit(int64_t frame, int64_t ns) {
    // The sums are kept about the newest report, so they stay small however long the stream
    // runs: moving the origin by (dx, dy) changes them exactly.
    const double dx = double(ns - baseNs_) / 1e9;
    const double dy = double(frame - baseFrame_);
    auto& f = fit_;
    const double keep = std::exp(-double(ns - lastNs_) / 1e9 / MemoryS);
    f.w *= keep;
    f.x *= keep;
    f.y *= keep;
    f.xx *= keep;
    f.xy *= keep;
    f.yy *= keep;
    f.yy += -2 * dy * f.y + f.w * dy * dy;
    f.xy += -dx * f.y - dy * f.x + f.w * dx * dy;
    f.xx += -2 * dx * f.x + f.w * dx * dx;
    f.x -= f.w * dx;
    f.y -= f.w * dy;
    baseNs_ = ns;
    baseFrame_ = frame;
    lastNs_ = ns;
    f.w += 1; // the new report sits at the origin
}

void StreamClock::Observe(int64_t frame, int64_t ns) {
    if (!anchored_ || provisional_) {
        Anchor(frame, ns);
        return;
    }
    if (ns <= lastNs_) return; // nothing new
    const double e = double(frame) - ExactFrameAt(ns);
    if (std::abs(e) > double(JumpNs) * nominal_ / 1e9) {
        // One stray report is noise; a few in a row mean the output stalled or skipped.
        if (++outliers_ >= 3) Anchor(frame, ns);
        return;
    }
    outliers_ = 0;
    AddToFit(frame, ns);
    const auto& f = fit_;
    if (f.w < 3) return;
    const double sxx = f.xx - f.x * f.x / f.w;
    if (sxx <= 0) return;
    const double sxy = f.xy - f.x * f.y / f.w;
    const double syy = f.yy - f.y * f.y / f.w;
    const double slope = sxy / sxx;
    // How well the reports pin the slope down: their scatter about the line over its span.
    const double scatter = std::max(0.0, syy - slope * sxy) / std::max(1.0, f.w - 2);
    const double fitVar = scatter / sxx + 1e-12;
    const double priorSd = PriorPpm * 1e-6 * nominal_;
    const double priorVar = priorSd * priorSd;
    const double prior = nominal_ + priorDrift_;
    const double estimate = (prior * fitVar + slope * priorVar) / (fitVar + priorVar);
    const double limit = MaxDrift * nominal_;
    const double drift = std::clamp(estimate - nominal_, -limit, limit);
    if (fitVar < std::pow(LearnPpm * 1e-6 * nominal_, 2)) drift_ = drift;
    // The line at the newest report (the origin of the sums), against the mapping there.
    const double lineFrame = double(frame) + (f.y - estimate * f.x) / f.w;
    const double here = ExactFrameAt(ns);
    const double tau = std::clamp(double(ns - youngNs_) / 1e9, YoungTau, Tau);
    const double slew = MaxSlewPpm * 1e-6 * nominal_ * Tau / tau;
    // Re-based where the mapping stands now, so no frame moves: only the rate changes.
    anchorNs_ = ns;
    anchorFrame_ = here;
    rate_ = nominal_ + drift + std::clamp((lineFrame - here) / tau, -slew, slew);
}

void ClickMixer::SetSound(PcmSound sound) {
    std::lock_guard<std::mutex> lock(mutex_);
    sound_ = std::move(sound);
    voices_.clear();
    pending_.clear();
    clock_.SetSampleRate(sound_.SampleRate > 0 ? sound_.SampleRate : 48000);
}

void ClickMixer::Schedule(int64_t atNs) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (sound_.Empty()) return;
    if (pending_.size() < 64) pending_.push_back(atNs + offsetNs_);
}

void ClickMixer::SetOffsetNs(int64_t ns) {
    std::lock_guard<std::mutex> lock(mutex_);
    offsetNs_ = ns;
}

void ClickMixer::CancelScheduled() {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.clear();
}

int64_t ClickMixer::KeepFrames() const {
    return int64_t(sound_.SampleRate) * KeepMs / 1000;
}

int64_t ClickMixer::VoiceStop(size_t i) const {
    return std::min(voices_[i].start + int64_t(sound_.Frames()),
                    i + 1 < voices_.size() ? voices_[i + 1].start : INT64_MAX);
}

bool ClickMixer::TakeBackMisplaced(int64_t fromNs) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!clock_.Anchored()) return false;
    const int64_t from = clock_.FrameAt(fromNs);
    // Rounding on a mapping that moved by a fraction of a frame is no reason to write again.
    const int64_t slack = std::max(1, sound_.SampleRate / 10000);
    const auto first = std::lower_bound(voices_.begin(), voices_.end(), from,
                                        [](const Voice& v, int64_t f) { return v.start < f; });
    if (std::none_of(first, voices_.end(), [&](const Voice& v) {
            return std::abs(std::max({ClickFrame(v.dueNs), from, earliestFrame_}) - v.start) >
                   slack;
        }))
        return false;
    for (auto v = first; v != voices_.end(); ++v)
        pending_.push_back(v->dueNs);
    voices_.erase(first, voices_.end());
    return true;
}

bool ClickMixer::TakeBackWritten(int64_t fromNs) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!clock_.Anchored()) return false;
    const int64_t from = clock_.FrameAt(fromNs);
    const size_t before = voices_.size();
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                                 [&](const Voice& v) { return v.start >= from; }),
                  voices_.end());
    return voices_.size() != before;
}

bool ClickMixer::Behind() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!clock_.Anchored()) return false;
    return std::any_of(pending_.begin(), pending_.end(),
                       [&](int64_t ns) { return ClickFrame(ns) < written_; });
}

int ClickMixer::RenderAgain(int64_t fromNs, std::vector<int16_t>& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    out.clear();
    if (!clock_.Anchored() || sound_.Empty()) return 0;
    const int64_t from = std::max(clock_.FrameAt(fromNs), written_ - KeepFrames());
    if (from >= written_) return 0;
    const int frames = int(written_ - from);
    out.assign(size_t(frames) * size_t(sound_.Channels), 0);
    Admit(from, written_);
    Mix(out.data(), from, written_);
    return frames;
}

bool ClickMixer::Observe(int64_t frame, int64_t ns) {
    std::lock_guard<std::mutex> lock(mutex_);
    return ObserveLocked(frame, ns);
}

bool ClickMixer::ObserveLocked(int64_t frame, int64_t ns) {
    const bool guessed = clock_.Provisional();
    clock_.Observe(frame, ns);
    if (!guessed) return false;
    if (startedOnClick_) {
        // The first click sounded when its frame did: the run keeps that lateness.
        startedOnClick_ = false;
        lagNs_ = std::clamp(clock_.TimeAt(startFrame_) - startDueNs_, int64_t(0),
                            int64_t(StartLagMs) * 1'000'000);
    }
    return std::exchange(writtenOnGuess_, false);
}

void ClickMixer::Reset(bool dropped) {
    std::lock_guard<std::mutex> lock(mutex_);
    clock_.Reset();
    startedOnClick_ = false;
    writtenOnGuess_ = false;
    if (!dropped) return;
    voices_.clear();
    runStarts_ = true;
    lagNs_ = 0;
}

void ClickMixer::SetLeadNs(int64_t ns) {
    std::lock_guard<std::mutex> lock(mutex_);
    leadNs_ = std::clamp(ns, int64_t(0), int64_t(StartLagMs) * 1'000'000);
}

int64_t ClickMixer::Written() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

StreamClock ClickMixer::Clock() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return clock_;
}

void ClickMixer::Admit(int64_t first, int64_t end) {
    // The frames follow the times' order.
    std::sort(pending_.begin(), pending_.end());
    const int64_t mergeFrames = int64_t(sound_.SampleRate) * MergeMs / 1000;
    size_t due = 0;
    for (; due < pending_.size(); ++due) {
        const int64_t at = std::max({ClickFrame(pending_[due]), first, earliestFrame_});
        if (at >= end) break;
        const auto next = std::lower_bound(voices_.begin(), voices_.end(), at,
                                           [](const Voice& v, int64_t f) { return v.start < f; });
        // The same beat asked for twice, or once more after it was written.
        if (next != voices_.begin() && at - std::prev(next)->start < mergeFrames) continue;
        if (next != voices_.end() && next->start - at < mergeFrames) continue;
        voices_.insert(next, {at, pending_[due]});
        if (clock_.Provisional()) writtenOnGuess_ = true;
    }
    pending_.erase(pending_.begin(), pending_.begin() + ptrdiff_t(due));
}

void ClickMixer::Mix(int16_t* out, int64_t first, int64_t end) const {
    const int ch = sound_.Channels;
    for (size_t i = 0; i < voices_.size(); ++i) {
        const int64_t from = std::max(voices_[i].start, first);
        const int64_t to = std::min(VoiceStop(i), end);
        if (to <= from) continue;
        const int16_t* src = sound_.Samples.data() + size_t(from - voices_[i].start) * ch;
        std::copy(src, src + size_t(to - from) * ch, out + size_t(from - first) * ch);
    }
}

void ClickMixer::StartRun(int64_t& firstFrameNs, bool reliable) {
    earliestFrame_ = written_ + leadNs_ * sound_.SampleRate / 1'000'000'000;
    // The earliest click due by the first frame a click may begin at sounds at it.
    const int64_t leadNs = (earliestFrame_ - written_) * 1'000'000'000 / sound_.SampleRate;
    const int64_t earliestNs = firstFrameNs + leadNs;
    int64_t due = INT64_MAX;
    for (const int64_t ns : pending_)
        if (ns <= earliestNs) due = std::min(due, ns);
    if (due == INT64_MAX) return;
    // A click moved earlier by the offset can never be that early at a start: the later ones
    // keep the offset, on the grid of the beat.
    due -= std::min(offsetNs_, int64_t(0));
    if (reliable) {
        lagNs_ = std::clamp(earliestNs - due, int64_t(0), int64_t(StartLagMs) * 1'000'000);
        return;
    }
    // Placed as if that frame sounded at the click's time, however wrong the guess of when it
    // sounds: the clicks after it keep its grid. The first report tells the lateness.
    startedOnClick_ = true;
    startFrame_ = earliestFrame_;
    startDueNs_ = due;
    firstFrameNs = due - leadNs;
}

void ClickMixer::Render(int16_t* out, int frames, int64_t firstFrameNs, bool reliable) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int ch = std::max(1, sound_.Channels);
    if (frames <= 0) return;
    std::fill(out, out + size_t(frames) * ch, int16_t(0));
    if (std::exchange(runStarts_, false) && !sound_.Empty()) StartRun(firstFrameNs, reliable);
    if (reliable)
        ObserveLocked(written_, firstFrameNs);
    else
        clock_.ObserveProvisional(written_, firstFrameNs);
    const int64_t end = written_ + frames;
    if (sound_.Empty()) {
        written_ = end;
        return;
    }
    Admit(written_, end);
    Mix(out, written_, end);
    written_ = end;
    // Clicks long over can no longer be rendered again.
    size_t over = 0;
    while (over < voices_.size() && VoiceStop(over) < written_ - KeepFrames())
        ++over;
    voices_.erase(voices_.begin(), voices_.begin() + ptrdiff_t(over));
}

} // namespace platform
