#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "pace/dial.h"

#include "pace/beat.h"
#include "pace/dial_geometry.h"
#include "pace/pictures.h"
#include "platform/clock.h"

namespace dial {

namespace {

constexpr int Silver = 0xC0C0C0;
constexpr int Light = 0xDFDFDF;
constexpr int Grey = 0x808080;
constexpr int White = 0xFFFFFF;
constexpr int Black = 0x000000;

// Half a turn as the pendulum has always used it; it is not quite pi.
constexpr double HalfTurn = 3.1415923565;

} // namespace

Rod RodOfFrame(int frame) {
    Rod rod;
    const int dx = frame - 50;
    rod.TipX = frame + 6;
    rod.TipY = int(397.0 - std::sqrt(double(155236 - dx * dx)) + 3.0);
    rod.F = float(50 - frame) / 394.0f;
    rod.E = float(397 - rod.TipY) / 394.0f;
    return rod;
}

Point Along(const Rod& rod, float d, float w) {
    const float x = float(PivotX) - d * rod.F - w * rod.E;
    const float y = float(PivotY) - d * rod.E + w * rod.F;
    return {int(x), int(y)};
}

Point Across(const Rod& rod, int x, int y, float j, int sx, int sy) {
    // Across the rod is n = (-e, f).
    const float px = float(x) - j * rod.E + float(sx);
    const float py = float(y) + j * rod.F + float(sy);
    return {int(px), int(py)};
}

int SwingOffset(int64_t elapsedMs, int periodMs) {
    const int period = std::max(1, periodMs);
    const float ts = float(double(elapsedMs) * 0.001);
    const double phase = double(ts) * 1000.0 * HalfTurn / period;
    return int(50.0 * std::sin(phase) + 0.5);
}

int ScrollRise(int64_t elapsedMs, int periodMs, int linePitch) {
    const int period = std::max(1, periodMs);
    const float ts = float(double(elapsedMs) * 0.001);
    return int(double(linePitch) * 500.0 * double(ts) / period + 0.5);
}

PointerReading ReadPointer(int x, int y) {
    PointerReading reading;
    const float dx = float(PivotX - x);
    const float dy = float(PivotY - y);
    const float c = std::sqrt(dx * dx + dy * dy);
    if (c == 0.0f) {
        reading.OnPivot = true;
        return reading;
    }
    reading.Frame = int(56.0f - 394.0f * dx / c);
    reading.Scale = int(400.0f - c);
    return reading;
}

} // namespace dial

namespace {

template <class Pen> void LineTo(Pen& r, dial::Point p) {
    r.LineTo(p.X, p.Y);
}
template <class Pen> void MoveTo(Pen& r, dial::Point p) {
    r.MoveTo(p.X, p.Y);
}

// The rod with its two bevelled edges and the weight for rate b, drawn with any pen: a raster,
// or one that only gathers where it went.
template <class Pen> void DrawRod(Pen& frame, int i, int b) {
    using namespace dial;
    const Rod rod = RodOfFrame(i);
    const int tx = rod.TipX, ty = rod.TipY;

    frame.PenColor = Silver;
    for (int j = -3; j <= 3; ++j) {
        MoveTo(frame, Across(rod, tx, ty, float(j)));
        LineTo(frame, Across(rod, PivotX, PivotY, float(j)));
    }

    frame.PenColor = Light;
    MoveTo(frame, Across(rod, PivotX, PivotY, 3, -1, -1));
    LineTo(frame, Across(rod, tx, ty, 3, -1, -1));
    LineTo(frame, Across(rod, tx, ty, -3, 1, -1));
    frame.PenColor = Grey;
    LineTo(frame, Across(rod, PivotX, PivotY, -3, 1, 1));

    frame.PenColor = White;
    MoveTo(frame, Across(rod, PivotX, PivotY, 3, -2, -2));
    LineTo(frame, Across(rod, tx, ty, 3, -2, -2));
    LineTo(frame, Across(rod, tx, ty, -3, 2, -2));
    frame.PenColor = Black;
    LineTo(frame, Across(rod, PivotX, PivotY, -3, 2, 2));

    // The weight: a trapezoid whose upper edge stands 400 - b from the pivot.
    const int top = 400 - b;
    frame.PenColor = Grey;
    MoveTo(frame, Along(rod, float(top), 8.5f));
    for (int s = 0; s <= 23; ++s) {
        const float half = float(s + 17) * 0.5f;
        LineTo(frame, Along(rod, float(top - s), half));
        LineTo(frame, Along(rod, float(top - s), -half));
    }

    // The weight's two outlines: lit along its upper edge and one side, shaded on the rest.
    auto outline = [&](int lit, int shade, float low, float high, float wide, float narrow) {
        frame.PenColor = lit;
        MoveTo(frame, Along(rod, low - float(b), wide));
        LineTo(frame, Along(rod, high - float(b), narrow));
        LineTo(frame, Along(rod, high - float(b), -narrow));
        frame.PenColor = shade;
        LineTo(frame, Along(rod, low - float(b), -wide));
        LineTo(frame, Along(rod, low - float(b), wide));
    };
    outline(Light, Grey, 376, 401, 20.5f, 8.0f);
    outline(White, Black, 375, 402, 21.0f, 7.5f);
}

// A pen that draws nothing and keeps the box around every point it passed: a line never
// leaves the box of its two ends.
struct BoxPen {
    int PenColor = 0;
    int Left = INT_MAX, Top = INT_MAX, Right = INT_MIN, Bottom = INT_MIN;
    void MoveTo(int x, int y) { Take(x, y); }
    void LineTo(int x, int y) { Take(x, y); }
    void Take(int x, int y) {
        Left = std::min(Left, x);
        Top = std::min(Top, y);
        Right = std::max(Right, x + 1);
        Bottom = std::max(Bottom, y + 1);
    }
};

// Rows of `box` copied from source to the same place in frame (both frame-sized).
void CopyBox(platform::Raster& frame, const platform::Raster& source, const dial::Box& box) {
    if (box.Empty()) return;
    QImage& to = frame.Image();
    const QImage& from = source.Image();
    for (int row = box.Top; row < box.Bottom; ++row)
        std::memcpy(to.scanLine(row) + box.Left * 4, from.constScanLine(row) + box.Left * 4,
                    size_t(box.Right - box.Left) * 4);
}

// One frame: face, rod with its two bevelled edges, the weight for rate b, then the base.
void DrawFrame(platform::Raster& frame, int i, int b, const platform::Raster* face,
               const platform::Raster* base) {
    if (face) frame.Draw(0, 0, *face);
    DrawRod(frame, i, b);
    if (base) frame.Draw(0, dial::BaseTop, *base);
}

} // namespace

dial::Box dial::RodBox(int frame, int b) {
    BoxPen pen;
    DrawRod(pen, frame, b);
    Box box{std::max(pen.Left, 0), std::max(pen.Top, 0), std::min(pen.Right, FrameWidth),
            std::min(pen.Bottom, BaseTop)};
    if (box.Empty()) box = {};
    return box;
}

void dial::DrawFrames(std::vector<platform::Raster>& frames, unsigned interval,
                      const platform::Raster* face, const platform::Raster* base) {
    const int b = int(60000u / std::max(1u, interval));
    for (int i = 0; i < int(frames.size()); ++i)
        DrawFrame(frames[i], i, b, face, base);
}

namespace pace {

Dial::Dial(BeatEngine& beat) : beat_(beat) {
    ImageList2_MetranomFon = {MakeDialFace()};
    ImageList3_Metranom_Podstav = {MakeDialBase()};
    Timer4_Metranom_Ris.OnTimer = [this] { Timer4_Metranom_RisTimer(); };
    Timer5_Corect_Ris_Metranom.OnTimer = [this] { Timer5_Corect_Ris_MetranomTimer(); };
}

const platform::Raster& DialFrameSet::operator[](int index) const {
    if (index != drawn_) {
        current_ ^= 1;
        platform::Raster& frame = frames_[current_];
        const int b = Rate();
        const int held = held_[current_];
        if (held >= 0 && !face_.empty() && frame.Width() == dial::FrameWidth) {
            // Only the old rod's place goes back to the bare face: the rest of the frame is
            // the same in every frame of this rate.
            CopyBox(frame, face_[0], dial::RodBox(held, b));
            DrawRod(frame, index, b);
            if (!base_.empty()) frame.Draw(0, dial::BaseTop, base_[0]);
        } else {
            if (frame.Width() != dial::FrameWidth)
                frame.SetSize(dial::FrameWidth, dial::FrameHeight);
            DrawFrame(frame, index, b, face_.empty() ? nullptr : &face_[0],
                      base_.empty() ? nullptr : &base_[0]);
        }
        held_[current_] = index;
        drawn_ = index;
    }
    return frames_[current_];
}

dial::Box DialFrameSet::TakeChange(int index) {
    dial::Box box = dial::WholeFrame;
    if (shown_ >= 0) {
        const dial::Box from = dial::RodBox(shown_, Rate());
        const dial::Box to = dial::RodBox(index, Rate());
        if (from.Empty())
            box = to;
        else if (to.Empty())
            box = from;
        else
            box = {std::min(from.Left, to.Left), std::min(from.Top, to.Top),
                   std::max(from.Right, to.Right), std::max(from.Bottom, to.Bottom)};
    }
    shown_ = index;
    return box;
}

void DialFrameSet::SetInterval(unsigned interval) {
    ready_ = true;
    interval_ = interval;
    drawn_ = -1;
    shown_ = -1;
    held_[0] = held_[1] = -1;
    // The frames on show may still hold the old picture: draw afresh, never into them.
    frames_[0] = platform::Raster();
    frames_[1] = platform::Raster();
}

void Dial::CreateDialFrames() {
    DialFrames.SetInterval(unsigned(beat_.Timer1_metranom.Interval()));
}

void Dial::DrawDialFrames(unsigned interval) {
    drawnInterval_ = interval;
    DialFrames.SetInterval(interval);
}

void Dial::ShowDialFrame(int index) {
    if (index < 0 || index >= dial::FrameCount || DialFrames.empty()) return;
    ShownFrame = index;
    const dial::Box changed = DialFrames.TakeChange(index);
    if (Show) Show(DialFrames[index], changed);
}

void Dial::ArmDialRedraw() {
    // A redraw already due is not put off, so a pointer that never pauses is still followed.
    if (!Timer5_Corect_Ris_Metranom.Enabled()) Timer5_Corect_Ris_Metranom.SetEnabled(true);
}

void Dial::Timer5_Corect_Ris_MetranomTimer() {
    // While the weight is held the redraw goes on ticking, and draws whenever the rate moved.
    if (!DialDragging) Timer5_Corect_Ris_Metranom.SetEnabled(false);
    const unsigned interval = unsigned(beat_.Timer1_metranom.Interval());
    if (DialDragging && interval == drawnInterval_) return;
    // The frame on show is drawn again with the new weight, or a stopped dial would go on
    // showing the old rate.
    const int shown = ShownFrame;
    DrawDialFrames(interval);
    if (shown >= 0) ShowDialFrame(shown);
}

void Dial::Timer4_Metranom_RisTimer() {
    const int period = beat_.Timer1_metranom.Interval();
    const int64_t elapsed = platform::NowMs() - beat_.BeatClock;
    // Stopped, the start-up swing comes to rest after a while; reading, it swings on.
    if (!beat_.Running && !beat_.Timer1_metranom.Enabled() && elapsed > StartupSwingMs) {
        Timer4_Metranom_Ris.SetEnabled(false);
        DialFrame = 0;
        ShowDialFrame(dial::RestFrame);
        return;
    }
    const int k = dial::SwingOffset(elapsed, period);
    if (k != DialFrame) {
        ShowDialFrame(dial::RestFrame + k);
        DialFrame = k;
    }
    if (OnSwing) OnSwing(elapsed, period);
}

void Dial::Image2_MetranomMouseDown(int button, int, int) {
    // Another button while the weight is held would take the stopped beat for the state to
    // come back to.
    if (DialDragging) return;
    dragButton_ = button;
    DialDragging = true;
    DialSavedEnabled = beat_.Timer1_metranom.Enabled();
    beat_.Timer1_metranom.SetEnabled(false);
    Timer4_Metranom_Ris.SetEnabled(false);
    DialGrip = 0;
}

void Dial::Image2_MetranomMouseMove(int x, int y) {
    if (!DialDragging) return;
    const dial::PointerReading p = dial::ReadPointer(x, y);
    if (p.OnPivot) return; // no direction to follow
    if (p.Frame < 0) {
        ShowDialFrame(0);
        return;
    }
    if (p.Frame > 100) {
        ShowDialFrame(100);
        return;
    }
    const int d = p.Scale;
    const int r = 60000 / std::max(1, beat_.Timer1_metranom.Interval());
    if (DialGrip == 0 && r < d && d < r + 24) {
        DialGripOffset = d - r;
        DialGrip = 1;
    }
    if (DialGrip == 1) {
        const int v = d - DialGripOffset;
        if (v < 1 || v > 60000) return;
        beat_.Timer1_metranom.SetInterval(std::max(1, 60000 / v));
        if (OnRateDragged) OnRateDragged(beat_.Timer1_metranom.Interval());
        ArmDialRedraw();
    }
    ShowDialFrame(p.Frame);
}

void Dial::Image2_MetranomMouseUp(int button, int, int) {
    if (DialDragging && button != dragButton_) return; // the drag goes on
    DialDragging = false;
    beat_.Timer1_metranom.SetEnabled(DialSavedEnabled);
    Timer4_Metranom_Ris.SetEnabled(DialSavedEnabled);
    if (!DialSavedEnabled) ShowDialFrame(dial::RestFrame);
}

} // namespace pace
