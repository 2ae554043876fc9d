// SPDX-License-Identifier: GPL-3.0-or-later
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "platform/click_mixer.h"
#include "platform/sound.h"
#include "support/engine_env.h"

using platform::ClickMixer;
using platform::DecodeWav;
using platform::PcmSound;

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray BundledClick() {
    QByteArray b = ReadAll(QStringLiteral(":/assets/klic5.wav"));
    if (b.isEmpty()) b = ReadAll(FixturePath(QStringLiteral("../../assets/klic5.wav")));
    return b;
}

void PutU32(QByteArray& b, quint32 v) {
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}
void PutU16(QByteArray& b, quint16 v) {
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}

// A wave file built by hand: format tag, channels, rate, bits, and the sample bytes.
QByteArray MakeWav(int format, int channels, int rate, int bits, const QByteArray& data) {
    QByteArray fmt;
    PutU16(fmt, quint16(format));
    PutU16(fmt, quint16(channels));
    PutU32(fmt, quint32(rate));
    PutU32(fmt, quint32(rate * channels * bits / 8));
    PutU16(fmt, quint16(channels * bits / 8));
    PutU16(fmt, quint16(bits));
    QByteArray body = "WAVE";
    body += "fmt ";
    PutU32(body, quint32(fmt.size()));
    body += fmt;
    body += "data";
    PutU32(body, quint32(data.size()));
    body += data;
    QByteArray out = "RIFF";
    PutU32(out, quint32(body.size()));
    return out + body;
}

QByteArray Samples16(const std::vector<int16_t>& s) {
    QByteArray b;
    for (int16_t v : s)
        PutU16(b, quint16(v));
    return b;
}

} // namespace

TEST(WavDecode, BundledClickIs44kMono16Bit) {
    const QByteArray bytes = BundledClick();
    ASSERT_FALSE(bytes.isEmpty());
    const PcmSound s = DecodeWav(bytes);
    EXPECT_EQ(s.SampleRate, 44100);
    EXPECT_EQ(s.Channels, 1);
    EXPECT_EQ(s.Frames(), 1543);
}

TEST(WavDecode, StereoSamplesKeepTheirOrderAndSign) {
    const PcmSound s = DecodeWav(MakeWav(1, 2, 22050, 16, Samples16({100, -200, 32767, -32768})));
    EXPECT_EQ(s.Channels, 2);
    EXPECT_EQ(s.SampleRate, 22050);
    EXPECT_EQ(s.Samples, (std::vector<int16_t>{100, -200, 32767, -32768}));
}

TEST(WavDecode, CorruptOrUnsupportedFilesGiveNoSound) {
    const QByteArray good = MakeWav(1, 1, 44100, 16, Samples16({1, 2, 3}));
    QByteArray noData = good.left(36);
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"not a wave", QByteArray("hello world, this is not audio at all")},
        {"header only", good.left(12)},
        {"fmt cut short", good.left(24)},
        {"no data chunk", noData},
        {"float samples", MakeWav(3, 1, 44100, 32, QByteArray(16, '\0'))},
        {"24-bit samples", MakeWav(1, 1, 44100, 24, QByteArray(9, '\0'))},
        {"six channels", MakeWav(1, 6, 44100, 16, QByteArray(24, '\0'))},
        {"zero rate", MakeWav(1, 1, 0, 16, QByteArray(4, '\0'))},
        {"random bytes after RIFF", QByteArray("RIFF\xff\xff\xff\xffWAVEjunk\xff\xff\xff\x7f", 20)},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(DecodeWav(c.bytes).Empty()) << c.what;
}

TEST(WavDecode, DataCutShortKeepsWhatWasWritten) {
    QByteArray wav = MakeWav(1, 1, 44100, 16, Samples16({5, 6, 7, 8}));
    wav.chop(3); // half of the 3rd sample and all of the 4th are gone
    EXPECT_EQ(DecodeWav(wav).Samples, (std::vector<int16_t>{5, 6}));
}

TEST(PcmConvert, MonoToStereoAtDoubleRate) {
    PcmSound s;
    s.SampleRate = 1000;
    s.Channels = 1;
    s.Samples = {0, 100, 200};
    const PcmSound o = platform::ConvertPcm(s, 2000, 2);
    ASSERT_EQ(o.Frames(), 6);
    EXPECT_EQ(o.Samples,
              (std::vector<int16_t>{0, 0, 50, 50, 100, 100, 150, 150, 200, 200, 200, 200}));
}

namespace {

constexpr int Rate = 48000;
constexpr int64_t Ms = 1'000'000;

// A click of 4 frames: a recognisable shape.
PcmSound ShortClick() {
    PcmSound s;
    s.SampleRate = Rate;
    s.Channels = 1;
    s.Samples = {1000, 2000, 3000, 4000};
    return s;
}

// Where the 4-frame click begins in a stream.
std::vector<int64_t> ClickStarts(const std::vector<int16_t>& stream) {
    std::vector<int64_t> at;
    for (size_t i = 0; i + 3 < stream.size(); ++i)
        if (stream[i] == 1000 && stream[i + 1] == 2000 && stream[i + 3] == 4000)
            at.push_back(int64_t(i));
    return at;
}

// A mono output of `frames` frames (frame 0 sounds at 0) where the sound begins at each of
// startsMs, each cut short where the next begins.
std::vector<int16_t> Sounding(const PcmSound& sound, const std::vector<int>& startsMs,
                              size_t frames) {
    std::vector<int16_t> out(frames, 0);
    for (size_t i = 0; i < startsMs.size(); ++i) {
        const size_t from = size_t(startsMs[i]) * 48;
        const size_t to = std::min(from + sound.Samples.size(),
                                   i + 1 < startsMs.size() ? size_t(startsMs[i + 1]) * 48 : frames);
        std::copy(sound.Samples.begin(), sound.Samples.begin() + ptrdiff_t(to - from),
                  out.begin() + ptrdiff_t(from));
    }
    return out;
}

// A simulated output: frame f sounds at startNs + f / (Rate x (1 + ppm)), and every frame from
// the one sounding at stallAtNs on sounds stallNs later. It is topped up at uneven moments to
// about 30 ms ahead, and reports when the next frame will sound with up to noiseUs of error.
// A sound server's output (serverReports) tells only at its timing reports, 10 ms after the
// start and then twice as far apart each time up to 1.5 s; between them the figure it gives is
// stale (25 ms early) and not to be relied on.
struct Output {
    double ppm = 0;
    int jitterMs = 0; // top-ups come 4 ms + up to this apart
    int noiseUs = 0;
    int64_t stallAtNs = INT64_MAX;
    int64_t stallNs = 0;
    bool serverReports = false;

    int64_t startNs = 7 * Ms + 123;
    int64_t stallFrame = INT64_MAX;
    double SoundsAt(int64_t f) const {
        return double(startNs) + double(f) * 1e9 / (Rate * (1 + ppm * 1e-6)) +
               (f >= stallFrame ? double(stallNs) : 0);
    }
};

// Runs the output for runNs with a click scheduled every intervalNs (each asked for 200 ms
// ahead); gives the time each click really sounds, and the schedule.
struct ClickRun {
    std::vector<double> soundedNs;
    std::vector<int64_t> scheduledNs;
};
ClickRun RunClicks(ClickMixer& m, Output out, int64_t intervalNs, int64_t runNs,
                   int64_t firstNs = 500 * Ms) {
    std::vector<int16_t> stream;
    std::vector<int64_t> scheduled;
    uint32_t random = 12345;
    auto next = [&](int range) {
        random = random * 1664525u + 1013904223u;
        return range > 0 ? int(random >> 8) % (2 * range + 1) - range : 0;
    };
    int64_t nextClick = firstNs;
    int64_t reportGap = 10 * Ms, nextReport = reportGap;
    for (int64_t now = 0; now < runNs;) {
        now += 4 * Ms +
               (out.jitterMs > 0 ? (next(out.jitterMs * 500) + out.jitterMs * 500) * 1000 : 0);
        if (out.stallFrame == INT64_MAX && now >= out.stallAtNs)
            out.stallFrame = int64_t(stream.size()); // what is queued plays on time
        while (nextClick <= now + 200 * Ms) {
            m.Schedule(nextClick);
            scheduled.push_back(nextClick);
            nextClick += intervalNs;
        }
        int64_t frames = 0;
        while (out.SoundsAt(int64_t(stream.size()) + frames) < double(now + 30 * Ms))
            ++frames;
        if (frames == 0) continue;
        const int64_t first = int64_t(stream.size());
        std::vector<int16_t> block(static_cast<size_t>(frames));
        const int64_t report = int64_t(out.SoundsAt(first)) + int64_t(next(out.noiseUs)) * 1000;
        if (!out.serverReports) {
            m.Render(block.data(), int(frames), report);
        } else if (now >= nextReport) {
            m.Render(block.data(), int(frames), report, true);
            reportGap = std::min(2 * reportGap, 1500 * Ms);
            nextReport = now + reportGap;
        } else {
            m.Render(block.data(), int(frames), report - 25 * Ms, false);
        }
        stream.insert(stream.end(), block.begin(), block.end());
    }
    ClickRun run;
    for (int64_t f : ClickStarts(stream))
        run.soundedNs.push_back(out.SoundsAt(f));
    scheduled.resize(std::min(scheduled.size(), run.soundedNs.size()));
    run.scheduledNs = scheduled;
    return run;
}

} // namespace

// Each click must sound at its scheduled time, and the intervals between clicks must be the
// scheduled ones to the frame, however unevenly the output is topped up, however noisy its
// reports, and when its clock runs off the process clock; after a stall the mapping is found
// again.
TEST(ClickMixer, ClicksSoundAtTheirScheduledTimes) {
    const struct {
        const char* what;
        Output out;
        int64_t settledNs;    // from here on, the checks hold
        double maxErrorUs;    // a click against its scheduled time
        double maxIntervalUs; // an interval against the scheduled one
    } cases[] = {
        {"even top-ups, exact reports", {}, 0, 21, 21},
        {"uneven top-ups, reports 1 ms off at random", {0, 10, 1000}, 1000 * Ms, 150, 42},
        {"device 80 ppm fast, noisy", {80, 10, 500}, 5000 * Ms, 150, 42},
        {"device 150 ppm slow, noisy", {-150, 10, 500}, 5000 * Ms, 150, 42},
        {"device 0.3 % fast (a null sink was seen at 0.17 %)",
         {3000, 10, 500},
         60000 * Ms,
         150,
         42},
        {"a stall of 40 ms at 5 s", {0, 6, 200, 5000 * Ms, 40 * Ms}, 6500 * Ms, 100, 42},
        {"a server's sparse reports, device 0.17 % fast: no step, no swing from the first click",
         {1700, 10, 30, INT64_MAX, 0, true},
         0,
         150,
         42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClickMixer m;
        m.SetSound(ShortClick());
        const int64_t interval = 125 * Ms; // 480 a minute
        const ClickRun run = RunClicks(m, c.out, interval, 90000 * Ms);
        ASSERT_GT(run.soundedNs.size(), 600u);
        double worstError = 0, worstInterval = 0;
        for (size_t k = 0; k < run.soundedNs.size(); ++k) {
            if (run.scheduledNs[k] < c.settledNs) continue;
            worstError =
                std::max(worstError, std::abs(run.soundedNs[k] - double(run.scheduledNs[k])));
            if (k > 0 && run.scheduledNs[k - 1] >= c.settledNs)
                worstInterval =
                    std::max(worstInterval,
                             std::abs(run.soundedNs[k] - run.soundedNs[k - 1] - double(interval)));
        }
        EXPECT_LE(worstError / 1000, c.maxErrorUs);
        EXPECT_LE(worstInterval / 1000, c.maxIntervalUs);
    }
}

namespace {

// A sound server's stream as a Start meets it, at 44.1 kHz: the queue is filled at the Start
// (time 0), and its first frame sounds startUs later; the sink renders blockUs ahead, losing the
// block it was in when the stream started, and frames it has rendered can no longer be written
// over. The server asks for more whenever 125 ms have played and reports, as the library's
// automatic timing updates do, from firstReportMs on at doubling gaps up to 1.5 s, each one
// exact. Until the first report only a guess of when the first frame sounds can be had: the
// library's latency figure, which reads guessMs for a while after a start. The reading session
// asks for the first click at the Start, due a moment before it, and for each later one at the
// beat before it, a ms after that beat.
struct StartScene {
    const char* what;
    int startUs;       // the stream's first frame sounds this long after the Start
    int blockUs;       // the sink's block
    int guessMs;       // the latency figure at the Start
    int firstReportMs; // the first timing report of the stream playing
    int bpm;
    int offsetMs = 0; // the sound offset
};

struct StartRun {
    std::vector<double> soundedNs; // where each click begins in what the sink played
    int64_t firstDueNs = 0;
    int64_t intervalNs = 0;
};

StartRun RunStart(const StartScene& s) {
    constexpr int R = 44100;
    PcmSound click;
    click.SampleRate = R;
    click.Channels = 1;
    for (int i = 0; i < 441; ++i) // 10 ms, its head loudest
        click.Samples.push_back(int16_t(30000 - 60 * i));
    ClickMixer m;
    m.SetSound(click);
    m.SetLeadNs(int64_t(s.blockUs) * 1000);
    m.SetOffsetNs(int64_t(s.offsetMs) * Ms);
    const int64_t startNs = int64_t(s.startUs) * 1000;
    auto soundsAt = [&](int64_t f) { return startNs + f * 1'000'000'000 / R; };
    auto readBy = [&](int64_t ns) { // frames the sink has rendered by ns
        return std::max<int64_t>(0, (ns + int64_t(s.blockUs) * 1000 - startNs) * R / 1'000'000'000);
    };
    std::vector<int16_t> stream;
    auto write = [&](int frames, int64_t guessNs) {
        std::vector<int16_t> block(size_t(frames), 0);
        m.Render(block.data(), frames, guessNs, false);
        stream.insert(stream.end(), block.begin(), block.end());
    };
    // What the stream writes over its queue from the first frame the sink has not rendered.
    auto writeOver = [&](int64_t nowNs) {
        std::vector<int16_t> again;
        const int frames = m.RenderAgain(nowNs + s.blockUs * 1000 + 2 * Ms, again);
        const int64_t from = int64_t(stream.size()) - frames;
        for (int64_t f = std::max(from, readBy(nowNs)); f < int64_t(stream.size()); ++f)
            stream[size_t(f)] = again[size_t(f - from)];
    };

    StartRun run;
    run.intervalNs = 60'000 * Ms / s.bpm;
    run.firstDueNs = -Ms / 5;
    m.Schedule(run.firstDueNs);
    m.Schedule(run.firstDueNs + run.intervalNs);
    write(R / 4, int64_t(s.guessMs) * Ms);
    int64_t nextAsk = run.firstDueNs + run.intervalNs + Ms, nextDue = run.firstDueNs;
    nextDue += 2 * run.intervalNs;
    int64_t nextReport = int64_t(s.firstReportMs) * Ms, reportGap = 10 * Ms;
    for (int64_t now = 0; now < 3000 * Ms; now += Ms / 4) {
        if (now >= nextAsk) {
            m.Schedule(nextDue);
            if (m.Behind()) writeOver(now);
            nextDue += run.intervalNs;
            nextAsk += run.intervalNs;
        }
        if (now >= nextReport) {
            const int64_t read = readBy(now);
            if (m.Observe(read, soundsAt(read)) &&
                m.TakeBackMisplaced(now + s.blockUs * 1000 + 2 * Ms))
                writeOver(now);
            nextReport = now + reportGap;
            reportGap = std::min(2 * reportGap, 1500 * Ms);
        }
        if (int64_t(stream.size()) - readBy(now) < R / 8)
            write(R / 8, now + int64_t(s.guessMs) * Ms);
    }
    // The sink lost the block it was in when the stream started.
    const size_t lost = std::min(stream.size(), size_t(int64_t(s.blockUs) * R / 1'000'000));
    std::fill(stream.begin(), stream.begin() + ptrdiff_t(lost), int16_t(0));
    for (size_t f = 0; f < stream.size(); ++f)
        if (stream[f] == 30000 && (f == 0 || stream[f - 1] != 30000 - 60))
            run.soundedNs.push_back(double(soundsAt(int64_t(f))));
    return run;
}

} // namespace

// The first click of a Start goes into the stream before the server has told when the stream's
// frames sound: whatever it gives then (a latency figure of 0, a stale one, a first report that
// comes late), the first four clicks keep the grid of the later ones, none is lost or cut, and
// the first sounds as soon as the stream lets it.
TEST(ClickMixer, TheFirstClicksOfAStartKeepTheGrid) {
    const StartScene scenes[] = {
        {"the figure right, reports at once", 600, 500, 1, 10, 500},
        {"the latency figure 0 for the first 0.4 s", 600, 500, 0, 10, 500},
        {"a stale figure: the queue before the stop", 600, 500, 230, 10, 500},
        {"stale, and the first report late", 600, 500, 230, 450, 500},
        {"a first report late, figure 0", 600, 500, 0, 450, 500},
        {"a first report late, 240 a minute", 600, 500, 0, 450, 240},
        {"a slow start: 3 ms to the first frame, figure 0", 3000, 500, 0, 10, 500},
        {"a sink that loses nothing, 3 ms to the first frame", 3000, 0, 0, 10, 500},
        {"a sink that loses nothing, a stale figure", 600, 0, 230, 10, 500},
        {"a sound offset of -20 ms, which the first click cannot keep", 600, 500, 0, 10, 500, -20},
    };
    for (const auto& s : scenes) {
        SCOPED_TRACE(s.what);
        const StartRun run = RunStart(s);
        const int beats = int(3000 * Ms / run.intervalNs);
        EXPECT_GE(int(run.soundedNs.size()), beats - 1); // none lost, none cut
        if (run.soundedNs.size() < 4) continue;
        // The grid the clicks keep from the second second on.
        std::vector<std::pair<double, double>> late;
        for (double t : run.soundedNs)
            if (t - run.soundedNs[0] >= 1e9)
                late.push_back({std::round((t - run.soundedNs[0]) / double(run.intervalNs)), t});
        double mk = 0, mt = 0;
        for (auto [k, t] : late) {
            mk += k / double(late.size());
            mt += t / double(late.size());
        }
        double sxy = 0, sxx = 0;
        for (auto [k, t] : late) {
            sxy += (k - mk) * (t - mt);
            sxx += (k - mk) * (k - mk);
        }
        const double slope = sxy / sxx;
        EXPECT_NEAR(slope, double(run.intervalNs), 1e3);
        // A click moved earlier by the offset cannot sound before the Start: only the first
        // lies off the grid, by that much.
        const double early = -std::min(s.offsetMs, 0) * 1e6;
        for (size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(run.soundedNs[k], mt + slope * (double(k) - mk) + (k == 0 ? early : 0), 1e6)
                << "click " << k + 1;
        // The first sounds after the block the sink lost, no later; the run keeps its lateness
        // and the offset.
        const double lateness = double(s.startUs + s.blockUs) * 1e3 + 2e5;
        EXPECT_NEAR(run.soundedNs[0] - double(run.firstDueNs), lateness, 1e5);
        EXPECT_NEAR(run.soundedNs[3] - double(run.firstDueNs + 3 * run.intervalNs),
                    lateness + s.offsetMs * 1e6, 2e5);
    }
}

// The outer and the nested beat of a new screen ask for a click a few ms apart: one click
// sounds, never two summed into a clipped one; a click later than that cuts the one before it
// short and starts whole.
TEST(ClickMixer, CloseClicksSoundAsOneUnclipped) {
    PcmSound loud;
    loud.SampleRate = Rate;
    loud.Channels = 1;
    for (int i = 0; i < 2400; ++i) // 50 ms, louder than half of full scale
        loud.Samples.push_back(int16_t(i % 2 ? -30000 + i : 30000 - i));
    const struct {
        const char* what;
        std::vector<int> clicksMs;
        std::vector<int> soundsMs; // where a click begins in the output
    } cases[] = {
        {"twice at once", {100, 100}, {100}},
        {"3 ms apart", {100, 103}, {100}},
        {"14 ms apart", {100, 114}, {100}},
        {"20 ms apart: the second cuts the first", {100, 120}, {100, 120}},
        {"three in a row", {100, 101, 130, 131, 200}, {100, 130, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClickMixer m;
        m.SetSound(loud);
        for (int t : c.clicksMs)
            m.Schedule(t * Ms);
        // Frame 0 sounds at 0: click at t ms begins at frame t x 48.
        std::vector<int16_t> out(size_t(Rate) / 2);
        for (size_t at = 0; at < out.size(); at += 480)
            m.Render(out.data() + at, 480, int64_t(at) * 1'000'000'000 / Rate);
        EXPECT_EQ(out, Sounding(loud, c.soundsMs, out.size()));
    }
}

// A click asked for too late plays at the first frame not yet written; the offset moves a click
// by its frame count; cancelled clicks never sound.
TEST(ClickMixer, LateOffsetAndCancelledClicks) {
    const struct {
        const char* what;
        int offsetMs;
        int64_t clickNs; // frame 0 sounds at 0; the first 4800 frames are written before
        bool cancel;
        int64_t expectedFrame; // -1: none
    } cases[] = {
        {"on time", 0, 300 * Ms, false, 300 * 48},
        {"asked for after its time", 0, 20 * Ms, false, 4800},
        {"long past", 0, -5000 * Ms, false, 4800},
        {"300 ms later", 300, 300 * Ms, false, 600 * 48},
        {"7 ms later", 7, 300 * Ms, false, 307 * 48},
        {"300 ms earlier", -300, 900 * Ms, false, 600 * 48},
        {"earlier than its own schedule allows", -300, 350 * Ms, false, 4800},
        {"cancelled", 0, 300 * Ms, true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClickMixer m;
        m.SetSound(ShortClick());
        m.SetOffsetNs(c.offsetMs * Ms);
        std::vector<int16_t> out(size_t(Rate) * 2);
        m.Render(out.data(), 4800, 0);
        m.Schedule(c.clickNs);
        if (c.cancel) m.CancelScheduled();
        for (size_t at = 4800; at < out.size(); at += 480)
            m.Render(out.data() + at, 480, int64_t(at) * 1'000'000'000 / Rate);
        const std::vector<int64_t> starts = ClickStarts(out);
        if (c.expectedFrame < 0) {
            EXPECT_TRUE(starts.empty());
        } else {
            ASSERT_EQ(starts.size(), 1u);
            EXPECT_EQ(starts[0], c.expectedFrame);
        }
    }
}

// A click asked for inside what the output has queued is written over the queue at its own
// frame; one taken back (the beat was re-timed) leaves no trace, while a click that sounds goes
// on whole, also one the taken-back click had cut short. What cannot be changed any more (before
// `fromMs`) stays as it was.
TEST(ClickMixer, ClicksInsideTheQueueAreWrittenOverIt) {
    PcmSound longClick;
    longClick.SampleRate = Rate;
    longClick.Channels = 1;
    for (int i = 0; i < 2400; ++i) // 50 ms, every frame its own value
        longClick.Samples.push_back(int16_t(1 + i));
    const struct {
        const char* what;
        std::vector<int> writtenMs; // asked for before the first 200 ms are written
        std::vector<int> askedMs;   // asked for after it
        bool takeBack;
        int fromMs;                // the first frame the output can still change
        bool rewritten;            // anything rendered again
        std::vector<int> soundsMs; // where a click begins in the output
    } cases[] = {
        {"asked inside the queue", {}, {120}, false, 50, true, {120}},
        {"asked for a frame already out of reach", {}, {30}, false, 50, true, {50}},
        {"asked at the queue's end: it runs on", {}, {180}, false, 50, true, {180}},
        {"asked beyond the queue: nothing to write over", {}, {260}, false, 50, false, {260}},
        {"the same beat asked again: unchanged", {120}, {121}, false, 50, true, {120}},
        {"the same beat asked a little earlier", {121}, {120}, false, 50, true, {121}},
        {"taken back", {120}, {}, true, 50, true, {}},
        {"taken back while one sounds", {40, 100}, {}, true, 60, true, {40}},
        {"taken back after it cut the sounding one short", {40, 70}, {}, true, 60, true, {40}},
        {"re-timed: the old click goes, the new one comes", {120}, {150}, true, 50, true, {150}},
        {"nothing written ahead", {20}, {}, true, 100, false, {20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClickMixer m;
        m.SetSound(longClick);
        for (const int ms : c.writtenMs)
            m.Schedule(int64_t(ms) * Ms);
        std::vector<int16_t> out(size_t(Rate) * 3 / 10); // 300 ms; frame 0 sounds at 0
        m.Render(out.data(), 9600, 0);
        const std::vector<int16_t> before(out.begin(), out.begin() + 9600);
        bool rewritten = false;
        if (c.takeBack) {
            m.CancelScheduled();
            rewritten = m.TakeBackWritten(int64_t(c.fromMs) * Ms);
        }
        for (const int ms : c.askedMs)
            m.Schedule(int64_t(ms) * Ms);
        rewritten = rewritten || m.Behind();
        if (rewritten) {
            std::vector<int16_t> again;
            const int frames = m.RenderAgain(int64_t(c.fromMs) * Ms, again);
            ASSERT_EQ(frames, 9600 - c.fromMs * 48);
            std::copy(again.begin(), again.end(), out.begin() + 9600 - frames);
        }
        EXPECT_EQ(rewritten, c.rewritten);
        EXPECT_EQ(m.Written(), 9600);
        m.Render(out.data() + 9600, 4800, 200 * Ms);
        EXPECT_EQ(out, Sounding(longClick, c.soundsMs, out.size()));
        EXPECT_TRUE(std::equal(before.begin(), before.begin() + c.fromMs * 48, out.begin()));
    }
    // Unmapped (the output broke off), nothing can be placed against now.
    ClickMixer m;
    m.SetSound(longClick);
    std::vector<int16_t> out(4800), again;
    m.Schedule(80 * Ms);
    m.Render(out.data(), 4800, 0);
    m.Reset();
    m.Schedule(50 * Ms);
    EXPECT_FALSE(m.TakeBackWritten(20 * Ms));
    EXPECT_FALSE(m.Behind());
    EXPECT_EQ(m.RenderAgain(20 * Ms, again), 0);
}

// What was queued and dropped (a stop) leaves no click to sound on after it.
TEST(ClickMixer, ADroppedQueueTakesItsClicksWithIt) {
    ClickMixer m;
    PcmSound longClick = ShortClick();
    longClick.Samples.assign(2400, 500);
    m.SetSound(longClick);
    m.Schedule(90 * Ms);
    std::vector<int16_t> out(9600);
    m.Render(out.data(), 4800, 0);
    m.Reset(true);
    m.Render(out.data() + 4800, 4800, 100 * Ms);
    EXPECT_TRUE(std::all_of(out.begin() + 4800, out.end(), [](int16_t v) { return v == 0; }));
}

TEST(ClickMixer, WithoutASoundItRendersSilence) {
    ClickMixer m;
    m.Schedule(0);
    std::vector<int16_t> out(64, 7);
    m.Render(out.data(), 64, 0);
    for (int16_t v : out)
        EXPECT_EQ(v, 0);
}

// Missing and corrupt sound files, and no sound device at all: playing goes on silently.
TEST(AudioClickPlayer, UnusableFilesArePlayedSilently) {
    QTemporaryDir dir;
    const QString corrupt = dir.path() + "/bad.wav";
    {
        QFile f(corrupt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF\x10\0\0\0WAVEfmt \x02\0\0\0", 20);
    }
    for (const QString& name : {QString(), dir.path() + "/missing.wav", corrupt}) {
        auto p = platform::CreateAudioClickPlayer();
        p->SetFileName(name);
        p->Open();
        p->SetOffsetMs(-1000);
        p->SetActive(true);
        for (int i = 0; i < 100; ++i) {
            p->Play();
            p->PlayAt(i);
        }
        p->CancelScheduled();
        p->SetActive(false);
        EXPECT_EQ(p->FileName(), name);
    }
}
