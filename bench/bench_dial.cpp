// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "pace/dial.h"
#include "pace/dial_geometry.h"
#include "pace/pictures.h"
#include "platform/raster.h"
#include "ui/widgets.h"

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

// The frames of two beats of the swing at 120 a minute, as the display shows them.
std::vector<int> SwingFrames() {
    std::vector<int> frames;
    int last = -1;
    for (int t = 0; t < 1000; t += pace::Dial::SwingFrameMs) {
        const int frame = dial::RestFrame + dial::SwingOffset(t, 500);
        if (frame != last) frames.push_back(frame);
        last = frame;
    }
    return frames;
}

// The part of a frame that changed, painted into a window's backing store at the frame's ratio:
// what a repaint of the dial does besides drawing the frame.
void PaintChange(QImage& backing, const QImage& frame, const QRegion& region) {
    const qreal ratio = frame.devicePixelRatio();
    QPainter p(&backing);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : region)
        p.drawImage(QRectF(r), frame,
                    QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio));
}

QRegion RegionOf(const dial::Change& change, int margin) {
    QRegion region;
    for (int i = 0; i < change.Count; ++i) {
        const dial::Box& b = change.Boxes[i];
        region += QRect(b.Left, b.Top, b.Right - b.Left, b.Bottom - b.Top)
                      .adjusted(-margin, -margin, margin, margin);
    }
    return region & QRect(0, 0, dial::FrameWidth, dial::FrameHeight);
}

// A frame of the swing, drawn and painted where it changed, at a device pixel ratio of
// range(0) / 100: at 100 the frames of ratio 1 (the window's own, as the direct blit or a
// repaint takes them), above it the frames drawn at that ratio, as a 150 % or 200 % screen
// shows them. Read the ratio of the times per frame.
void DialSwingFrame(benchmark::State& state) {
    const qreal ratio = qreal(state.range(0)) / 100;
    const std::vector<platform::Raster> face{MakeDialFace()};
    const std::vector<platform::Raster> base{MakeDialBase()};
    pace::DialFrameSet frames(face, base);
    frames.SetInterval(500);
    pace::SharpDialFrames sharp;
    QImage backing(int(std::ceil(dial::FrameWidth * ratio)),
                   int(std::ceil(dial::FrameHeight * ratio)), QImage::Format_RGB32);
    backing.setDevicePixelRatio(ratio);
    const std::vector<int> swing = SwingFrames();
    size_t next = 0;
    for (auto _ : state) {
        const int index = swing[next];
        next = (next + 1) % swing.size();
        const dial::Change change = frames.TakeChange(index);
        if (ratio == 1) {
            PaintChange(backing, frames[index].Image(), RegionOf(change, 0));
        } else {
            PaintChange(backing, sharp.Frame(index, frames.Rate(), ratio), RegionOf(change, 1));
        }
        benchmark::DoNotOptimize(backing.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DialSwingFrame)->Arg(100)->Arg(150)->Arg(200)->Unit(benchmark::kMicrosecond);

// A frame of the swing through the dial's picture control in a window, as the main window
// hands it over, painted and flushed by Qt, at the ratio the process runs at (QT_SCALE_FACTOR;
// bench/dial_ratio.sh runs it at 1, 1.5 and 2 in turns). No direct blit here: the Qt path at
// every ratio, with the frames at the ratio where it is not 1.
void DialSwingFrameInWindow(benchmark::State& state) {
    QWidget window;
    window.resize(160, 420);
    ui::ImageControl control(&window);
    control.setGeometry(16, 8, dial::FrameWidth, dial::FrameHeight);
    control.setAttribute(Qt::WA_OpaquePaintEvent);
    const std::vector<platform::Raster> face{MakeDialFace()};
    const std::vector<platform::Raster> base{MakeDialBase()};
    pace::DialFrameSet frames(face, base);
    frames.SetInterval(500);
    pace::SharpDialFrames sharp;
    int shown = dial::RestFrame;
    control.DrawAtRatio = [&](qreal ratio) { return sharp.Frame(shown, frames.Rate(), ratio); };
    struct Paints : QObject {
        int Count = 0;
        double Area = 0; // logical pixels painted
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() != QEvent::Paint) return false;
            ++Count;
            for (const QRect& r : static_cast<QPaintEvent*>(e)->region())
                Area += double(r.width()) * r.height();
            return false;
        }
    } paints;
    control.installEventFilter(&paints);
    window.show();
    QCoreApplication::processEvents();
    const std::vector<int> swing = SwingFrames();
    size_t next = 0;
    auto show = [&](int index) {
        const dial::Change change = frames.TakeChange(index);
        shown = index;
        std::vector<QRect> sprite;
        for (int i = 0; i < change.SpriteCount; ++i) {
            const dial::Box& b = change.Sprite[i];
            sprite.emplace_back(b.Left, b.Top, b.Right - b.Left, b.Bottom - b.Top);
        }
        const QRegion region = RegionOf(change, 0);
        if (change.SpriteKey && change.Ground)
            control.SetPicture(
                [&frames, index]() -> const platform::Raster& { return frames[index]; }, region,
                *change.Ground, change.SpriteKey, std::move(sprite));
        else
            control.SetPicture(frames[index], region);
        // Painted and flushed before the next, as frames at the display's pace are.
        QCoreApplication::processEvents();
    };
    show(dial::RestFrame);
    for (auto _ : state) {
        show(swing[next]);
        next = (next + 1) % swing.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["paints_per_frame"] = double(paints.Count) / double(state.iterations() + 2);
    state.counters["area_per_frame"] = paints.Area / double(state.iterations() + 2);
    state.SetLabel("ratio " + QString::number(control.devicePixelRatioF()).toStdString());
}
BENCHMARK(DialSwingFrameInWindow)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
