#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <vector>

#include "platform/click_mixer.h"
#include "platform/sound.h"
#include "support/test_env.h"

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

// A click of 4 frames: a recognisable shape.
void SetUpMixer(ClickMixer& m, int alignFrames) {
    PcmSound s;
    s.SampleRate = Rate;
    s.Channels = 1;
    s.Samples = {1000, 2000, 3000, 4000};
    m.SetSound(s);
    m.SetAlignFrames(alignFrames);
}

int64_t FramesToNs(int64_t frames) {
    return frames * 1000000000 / Rate;
}

} // namespace

// The stream is topped up at uneven moments, and the device reports its queue coarsely; the
// click must still be heard a fixed time after each Play. The simulated device plays frame f at
// deviceStart + f / Rate.
TEST(ClickMixer, EveryClickHasTheSameDelayWhateverTheFeedMoment) {
    ClickMixer m;
    SetUpMixer(m, 1440);          // 30 ms
    const int bufferFrames = 960; // 20 ms
    const int64_t deviceStart = FramesToNs(300);
    std::vector<int16_t> stream;
    const std::vector<int64_t> triggers = {FramesToNs(5000),  FramesToNs(11111) + 333,
                                           FramesToNs(17003), FramesToNs(23456) + 999,
                                           FramesToNs(30001), FramesToNs(36999)};
    size_t next = 0;
    int64_t now = 0;
    int step = 0;
    while (now < FramesToNs(44000)) {
        // Feeds every 3 to 6 ms, never quite regular.
        now += FramesToNs(144 + (step++ * 37) % 144);
        while (next < triggers.size() && triggers[next] <= now)
            m.Trigger(triggers[next++]);
        const int64_t played =
            std::clamp<int64_t>((now - deviceStart) * Rate / 1000000000, 0, int64_t(stream.size()));
        int64_t queued = int64_t(stream.size()) - played;
        const int frames = int(bufferFrames - queued);
        queued = queued / 64 * 64; // the device tells its queue in coarse steps
        std::vector<int16_t> buf(size_t(std::max(frames, 0)));
        if (frames > 0) m.Render(buf.data(), frames, now, queued);
        stream.insert(stream.end(), buf.begin(), buf.end());
    }
    std::vector<double> delaysMs;
    for (size_t i = 0; i + 3 < stream.size(); ++i)
        if (stream[i] == 1000 && stream[i + 3] == 4000)
            delaysMs.push_back(
                double(deviceStart + FramesToNs(int64_t(i)) - triggers[delaysMs.size()]) / 1e6);
    ASSERT_EQ(delaysMs.size(), triggers.size());
    for (double d : delaysMs) {
        EXPECT_NEAR(d, delaysMs[0], 1.0);
        EXPECT_GT(d, 20.0); // never earlier than the queue allows ...
        EXPECT_LT(d, 40.0); // ... and not much later than asked
    }
    int nonZero = 0;
    for (int16_t v : stream)
        nonZero += v != 0;
    EXPECT_EQ(nonZero, int(4 * triggers.size())); // silence between the clicks
}

TEST(ClickMixer, ClicksSpanningBlocksAndOverlappingMixWithSaturation) {
    ClickMixer m;
    m.SetAlignFrames(0);
    PcmSound loud;
    loud.SampleRate = Rate;
    loud.Channels = 1;
    loud.Samples = {30000, 30000, 30000, 30000};
    m.SetSound(loud);
    m.Trigger(0);
    m.Trigger(0);
    std::vector<int16_t> a(3), b(3);
    m.Render(a.data(), 3, 0, 0);
    m.Render(b.data(), 3, FramesToNs(3), 0);
    EXPECT_EQ(a, (std::vector<int16_t>{32767, 32767, 32767}));
    EXPECT_EQ(b, (std::vector<int16_t>{32767, 0, 0}));
}

TEST(ClickMixer, WithoutASoundItRendersSilence) {
    ClickMixer m;
    m.Trigger(0);
    std::vector<int16_t> out(64, 7);
    m.Render(out.data(), 64, 0, 0);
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
        for (int i = 0; i < 100; ++i)
            p->Play();
        EXPECT_EQ(p->FileName(), name);
    }
}
