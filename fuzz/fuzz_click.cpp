// SPDX-License-Identifier: GPL-3.0-or-later
// The click sound's wave decoder over arbitrary bytes: it either gives nothing or a sound whose
// figures hold together; a small sound is then converted and mixed, and the mixer never writes
// a sample the sound does not hold. Reads out of bounds and runaway sizes are what it looks for.
#include <QByteArray>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/click_mixer.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint16_t outRate = uint16_t(8000 + in.Word() % 40000);
    const int outChannels = 1 + in.Byte() % 2;
    const QByteArray bytes = in.Rest();
    const platform::PcmSound s = platform::DecodeWav(bytes);
    if (s.Empty()) return 0;
    FUZZ_CHECK(s.Channels == 1 || s.Channels == 2, "%d channels", s.Channels);
    FUZZ_CHECK(s.SampleRate >= 1000 && s.SampleRate <= 384000, "rate %d", s.SampleRate);
    FUZZ_CHECK(s.Samples.size() % size_t(s.Channels) == 0, "%zu samples in %d channels",
               s.Samples.size(), s.Channels);
    FUZZ_CHECK(s.Samples.size() <= size_t(bytes.size()), "%zu samples from %lld bytes",
               s.Samples.size(), (long long)bytes.size());
    if (s.Frames() > 4096) return 0;

    const platform::PcmSound c = platform::ConvertPcm(s, outRate, outChannels);
    FUZZ_CHECK(c.Channels == outChannels && c.SampleRate == outRate, "converted to %d x %d",
               c.Channels, c.SampleRate);
    FUZZ_CHECK(c.Frames() == int(int64_t(s.Frames()) * outRate / s.SampleRate), "%d frames from %d",
               c.Frames(), s.Frames());
    if (c.Empty()) return 0;
    int peak = 0;
    for (int16_t v : c.Samples)
        peak = std::max(peak, std::abs(int(v)));

    platform::ClickMixer m;
    m.SetSound(c);
    const int64_t frameNs = 1'000'000'000 / outRate;
    // Clicks close together and far apart, one in the past.
    for (int64_t at : {int64_t(-5'000'000), int64_t(0), int64_t(2'000'000), int64_t(40'000'000)})
        m.Schedule(at);
    std::vector<int16_t> out(size_t(512) * size_t(outChannels));
    for (int block = 0; block < 16; ++block) {
        m.Render(out.data(), 512, int64_t(block) * 512 * frameNs);
        for (int16_t v : out)
            FUZZ_CHECK(std::abs(int(v)) <= peak, "sample %d beyond the sound's peak %d", v, peak);
    }
    return 0;
}
