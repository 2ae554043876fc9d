// SPDX-License-Identifier: GPL-3.0-or-later
// The real click player on its own, driven on an exact beat grid, and a recorder of the sound
// server's monitor that stamps every sample with the steady clock.
//   bench_click_grid play [--bpm B] [--seconds S] [--lead MS] [--offset MS] [--restart-every N]
//                         [--first-now] [--warmup MS] [--click FILE] [--log FILE]
//   bench_click_grid idle [--seconds S] [--click FILE]
//   bench_click_grid record --device NAME --seconds S --out PREFIX
// play: beat k is due at start + k x 60000 / B ms; its click is asked for (PlayAtNs) --lead ms
// before it, from a thread that sleeps to the absolute time. --restart-every makes the output
// idle for a second after every N beats and readies it again, with the next beat one interval
// after that; with --first-now the first beat is due the moment the output is readied and asked for
// at once, as the reading session's Start does (its first screen is that beat). --warmup waits that
// long between readying the output and the first beat (an idle null sink has rendered up to 2 s
// ahead and starts a new stream only then).
// --log writes "due-ns first" a line (first: 1 for the first click after the output was readied,
// not after a warm-up). idle: the player opened and
// inactive. Both print the process's CPU time, all threads, as a share of one core, and its context
// switches a second (each is a wake-up of some thread). record: writes PREFIX.raw (44.1 kHz mono
// 16-bit) and PREFIX.times ("sample ns" a line: when the block starting at that sample arrived from
// the monitor).
#include <QFileInfo>
#include <QString>

#include <pulse/pulseaudio.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/sound.h"

namespace {

int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SleepUntil(int64_t ns) {
    timespec ts{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
}

struct Usage {
    double cpuSeconds;
    long switches;
};
Usage TakeUsage() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return {double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6,
            u.ru_nvcsw + u.ru_nivcsw};
}
void PrintUsage(const char* what, Usage from, int64_t fromNs) {
    const Usage to = TakeUsage();
    const double wall = double(SteadyNs() - fromNs) / 1e9;
    std::printf("%s: %.1f s, CPU %.3f s = %.3f %% of one core, %.0f context switches/s\n", what,
                wall, to.cpuSeconds - from.cpuSeconds,
                100 * (to.cpuSeconds - from.cpuSeconds) / wall,
                double(to.switches - from.switches) / wall);
    std::fflush(stdout);
}

std::atomic<bool> stopRecording{false};

int Record(const std::string& device, int seconds, const std::string& prefix) {
    FILE* raw = std::fopen((prefix + ".raw").c_str(), "wb");
    FILE* times = std::fopen((prefix + ".times").c_str(), "w");
    if (!raw || !times) return 2;
    pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
    pa_context* ctx = pa_context_new(pa_threaded_mainloop_get_api(loop), "click recorder");
    struct State {
        pa_threaded_mainloop* loop;
        FILE* raw;
        FILE* times;
        int64_t samples = 0;
    } state{loop, raw, times};
    pa_context_set_state_callback(
        ctx, [](pa_context*, void* s) { pa_threaded_mainloop_signal(((State*)s)->loop, 0); },
        &state);
    if (pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return 3;
    pa_threaded_mainloop_start(loop);
    pa_threaded_mainloop_lock(loop);
    while (pa_context_get_state(ctx) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(ctx))) return 3;
        pa_threaded_mainloop_wait(loop);
    }
    pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 1};
    pa_stream* s = pa_stream_new(ctx, "monitor", &spec, nullptr);
    pa_stream_set_state_callback(
        s, [](pa_stream*, void* st) { pa_threaded_mainloop_signal(((State*)st)->loop, 0); },
        &state);
    pa_stream_set_read_callback(
        s,
        [](pa_stream* s, size_t, void* st) {
            State& state = *(State*)st;
            const void* data = nullptr;
            size_t n = 0;
            while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &data, &n) == 0 && n > 0) {
                // Stamped on arrival: no sample comes before it was rendered, so the earliest
                // arrivals over a run give the mapping (the sink's latency figure for a monitor
                // is no help).
                std::fprintf(state.times, "%lld %lld\n", (long long)state.samples,
                             (long long)SteadyNs());
                if (data) std::fwrite(data, 1, n, state.raw);
                state.samples += int64_t(n / 2);
                pa_stream_drop(s);
            }
        },
        &state);
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.fragsize = uint32_t(pa_usec_to_bytes(5000, &spec));
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_record(s, device.c_str(), &attr, flags) < 0) return 4;
    pa_threaded_mainloop_unlock(loop);
    std::signal(SIGINT, [](int) { stopRecording = true; });
    std::signal(SIGTERM, [](int) { stopRecording = true; });
    const int64_t until = SteadyNs() + int64_t(seconds) * 1'000'000'000;
    while (!stopRecording && SteadyNs() < until)
        SleepUntil(SteadyNs() + 50'000'000);
    pa_threaded_mainloop_lock(loop);
    pa_stream_disconnect(s);
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    std::fclose(raw);
    std::fclose(times);
    std::fprintf(stderr, "recorded %lld samples\n", (long long)state.samples);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_click_grid play|idle|record [options]\n");
        return 1;
    }
    const std::string mode = argv[1];
    int bpm = 240, seconds = 60, leadMs = 100, offsetMs = 0, restartEvery = 0, warmupMs = 0;
    bool firstNow = false;
    std::string click = RITMOLEK_SOURCE_ASSETS "/klic5.wav", logPath, device, out;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        // Relative paths are taken against the directory the program was started in.
        auto path = [&] {
            return QFileInfo(QString::fromStdString(next())).absoluteFilePath().toStdString();
        };
        if (a == "--bpm")
            bpm = std::stoi(next());
        else if (a == "--seconds")
            seconds = std::stoi(next());
        else if (a == "--lead")
            leadMs = std::stoi(next());
        else if (a == "--offset")
            offsetMs = std::stoi(next());
        else if (a == "--warmup")
            warmupMs = std::stoi(next());
        else if (a == "--first-now")
            firstNow = true;
        else if (a == "--restart-every")
            restartEvery = std::stoi(next());
        else if (a == "--click")
            click = path();
        else if (a == "--log")
            logPath = path();
        else if (a == "--device")
            device = next();
        else if (a == "--out")
            out = path();
    }
    if (mode == "record") return Record(device, seconds, out);

    auto player = platform::CreateAudioClickPlayer();
    player->SetFileName(QString::fromStdString(click));
    player->Open();
    player->SetOffsetMs(offsetMs);
    if (mode == "idle") {
        player->SetActive(false);
        const Usage u = TakeUsage();
        const int64_t t = SteadyNs();
        SleepUntil(t + int64_t(seconds) * 1'000'000'000);
        PrintUsage("idle", u, t);
        return 0;
    }

    const int64_t intervalNs = 60'000'000'000 / bpm;
    const int64_t leadNs = int64_t(leadMs) * 1'000'000;
    std::vector<std::pair<int64_t, int>> due;
    player->SetActive(true);
    if (warmupMs > 0) SleepUntil(SteadyNs() + int64_t(warmupMs) * 1'000'000);
    const Usage u = TakeUsage();
    const int64_t start = SteadyNs();
    // The first beat one interval after a Start, or at it.
    int64_t origin = firstNow ? start : start + intervalNs;
    bool readied = warmupMs == 0;
    int64_t k = 0, sinceStart = 0;
    const int64_t end = start + int64_t(seconds) * 1'000'000'000;
    for (;;) {
        const int64_t at = origin + k * intervalNs;
        if (at > end) break;
        SleepUntil(at - leadNs);
        player->PlayAtNs(at);
        due.push_back({at, k == 0 && readied ? 1 : 0});
        ++k;
        if (restartEvery > 0 && ++sinceStart == restartEvery) {
            SleepUntil(at + 100'000'000); // the last click has sounded
            player->SetActive(false);
            SleepUntil(SteadyNs() + 1'000'000'000);
            player->SetActive(true);
            origin = SteadyNs() + (firstNow ? 0 : intervalNs);
            readied = true;
            k = 0;
            sinceStart = 0;
        }
    }
    SleepUntil(due.empty() ? SteadyNs() : due.back().first + 200'000'000);
    PrintUsage("active", u, start);
    std::printf("%zu clicks at %d bpm, each asked for %d ms ahead\n", due.size(), bpm, leadMs);
    player->SetActive(false);
    if (!logPath.empty()) {
        if (FILE* f = std::fopen(logPath.c_str(), "w")) {
            for (const auto& [ns, first] : due)
                std::fprintf(f, "%lld %d\n", (long long)ns, first);
            std::fclose(f);
        }
    }
    return 0;
}
