/*
 * Times redrawing the whole set of dial frames; the face, the base and the frame buffers are made
 * once, outside the timed loop.
 */
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <vector>

#include "pace/dial_geometry.h"
#include "pace/pictures.h"
#include "platform/raster.h"

namespace {

// All 101 frames, as the one-shot redraw after a rate change draws them.
void DrawAllDialFrames(benchmark::State& state) {
    const platform::Raster face = MakeDialFace();
    const platform::Raster base = MakeDialBase();
    std::vector<platform::Raster> frames(dial::FrameCount);
    for (platform::Raster& f : frames)
        f.SetSize(dial::FrameWidth, dial::FrameHeight);
    unsigned interval = 500;
    for (auto _ : state) {
        dial::DrawFrames(frames, interval, &face, &base);
        benchmark::DoNotOptimize(frames[50].Image().constBits());
        // Passes alternate 500, 428, 500, so none repeats the interval just drawn.
        interval = interval == 500 ? 428 : 500; // the rate moves as in a drag
    }
    // Gives the rate in frames, not passes: 10 passes count as 1010 items.
    state.SetItemsProcessed(state.iterations() * dial::FrameCount);
}
BENCHMARK(DrawAllDialFrames)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Must come before QGuiApplication, which picks its platform plugin when constructed; a
    // non-empty value from the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
