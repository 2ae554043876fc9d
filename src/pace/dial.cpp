// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <QPainter>

#include "pace/dial.h"

#include <QFont>
#include <QPainter>

#include "pace/beat.h"
#include "pace/dial_geometry.h"
#include "pace/pictures.h"
#include "platform/clock.h"
#include "platform/color.h"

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
    // NOLINTNEXTLINE(bugprone-incorrect-roundings): truncation keeps the frames' -49 .. 50
    return int(50.0 * std::sin(phase) + 0.5);
}

int ScrollRise(int64_t elapsedMs, int periodMs, int linePitch) {
    const int period = std::max(1, periodMs);
    const float ts = float(double(elapsedMs) * 0.001);
    return int(std::lround(double(linePitch) * 500.0 * double(ts) / period));
}

bool SwingFrameDue(int shown, int k, int64_t sinceMs) {
    if (k == shown) return false;
    return std::abs(k - shown) >= SwingStep || k == SwingLeftEnd || k == SwingRightEnd ||
           sinceMs >= SwingHoldMs;
}

int NextSwingFrameMs(int64_t elapsedMs, int periodMs, int shown, int64_t sinceMs, int minMs) {
    // A millisecond at a time: the swing is a sine, and its ends would need care in closed form.
    // Past the hold the first change is due, which at a slow rate's end may be far off.
    const int last = 4 * SwingHoldMs;
    for (int d = std::max(1, minMs); d < last; ++d)
        if (SwingFrameDue(shown, SwingOffset(elapsedMs + d, periodMs), sinceMs + d)) return d;
    return std::max(last, minMs);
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

// A point of the rod's geometry before it is truncated to a pixel: a pen that draws at a finer
// resolution than the frame's pixels takes it as it is.
struct Spot {
    float X = 0;
    float Y = 0;
};

Spot AlongSpot(const dial::Rod& rod, float d, float w) {
    return {float(dial::PivotX) - d * rod.F - w * rod.E,
            float(dial::PivotY) - d * rod.E + w * rod.F};
}

Spot AcrossSpot(const dial::Rod& rod, int x, int y, float j, int sx = 0, int sy = 0) {
    return {float(x) - j * rod.E + float(sx), float(y) + j * rod.F + float(sy)};
}

template <class Pen> void LineTo(Pen& r, Spot p) {
    if constexpr (requires { r.LineTo(p); })
        r.LineTo(p);
    else
        r.LineTo(int(p.X), int(p.Y));
}
template <class Pen> void MoveTo(Pen& r, Spot p) {
    if constexpr (requires { r.MoveTo(p); })
        r.MoveTo(p);
    else
        r.MoveTo(int(p.X), int(p.Y));
}

// The rod with its two bevelled edges and the weight for rate b, drawn with any pen: a raster,
// or one that only gathers where it went.
template <class Pen> void DrawRod(Pen& frame, int i, int b) {
    using namespace dial;
    const Rod rod = RodOfFrame(i);
    const int tx = rod.TipX, ty = rod.TipY;

    frame.PenColor = Silver;
    for (int j = -3; j <= 3; ++j) {
        MoveTo(frame, AcrossSpot(rod, tx, ty, float(j)));
        LineTo(frame, AcrossSpot(rod, PivotX, PivotY, float(j)));
    }

    frame.PenColor = Light;
    MoveTo(frame, AcrossSpot(rod, PivotX, PivotY, 3, -1, -1));
    LineTo(frame, AcrossSpot(rod, tx, ty, 3, -1, -1));
    LineTo(frame, AcrossSpot(rod, tx, ty, -3, 1, -1));
    frame.PenColor = Grey;
    LineTo(frame, AcrossSpot(rod, PivotX, PivotY, -3, 1, 1));

    frame.PenColor = White;
    MoveTo(frame, AcrossSpot(rod, PivotX, PivotY, 3, -2, -2));
    LineTo(frame, AcrossSpot(rod, tx, ty, 3, -2, -2));
    LineTo(frame, AcrossSpot(rod, tx, ty, -3, 2, -2));
    frame.PenColor = Black;
    LineTo(frame, AcrossSpot(rod, PivotX, PivotY, -3, 2, 2));

    // The weight: a trapezoid whose upper edge stands 400 - b from the pivot.
    const int top = 400 - b;
    frame.PenColor = Grey;
    MoveTo(frame, AlongSpot(rod, float(top), 8.5f));
    for (int s = 0; s <= 23; ++s) {
        const float half = float(s + 17) * 0.5f;
        LineTo(frame, AlongSpot(rod, float(top - s), half));
        LineTo(frame, AlongSpot(rod, float(top - s), -half));
    }

    // The weight's two outlines: lit along its upper edge and one side, shaded on the rest.
    auto outline = [&](int lit, int shade, float low, float high, float wide, float narrow) {
        frame.PenColor = lit;
        MoveTo(frame, AlongSpot(rod, low - float(b), wide));
        LineTo(frame, AlongSpot(rod, high - float(b), narrow));
        LineTo(frame, AlongSpot(rod, high - float(b), -narrow));
        frame.PenColor = shade;
        LineTo(frame, AlongSpot(rod, low - float(b), -wide));
        LineTo(frame, AlongSpot(rod, low - float(b), wide));
    };
    outline(Light, Grey, 376, 401, 20.5f, 8.0f);
    outline(White, Black, 375, 402, 21.0f, 7.5f);
}

// A pen that draws nothing and keeps, for each band of rows, the columns its lines may have
// touched: a line's pixels lie within half a pixel of it along its main axis, and the
// columns are taken half a row beyond the band and widened by one on each side.
struct BandPen {
    int PenColor = 0;
    dial::Bands Bands;
    float X = 0, Y = 0;
    BandPen() {
        std::fill(std::begin(Bands.Left), std::end(Bands.Left), INT_MAX);
        std::fill(std::begin(Bands.Right), std::end(Bands.Right), INT_MIN);
    }
    void MoveTo(int x, int y) {
        X = float(x);
        Y = float(y);
    }
    void LineTo(int x, int y) {
        const float x0 = X, y0 = Y, x1 = float(x), y1 = float(y);
        const float low = std::min(y0, y1), high = std::max(y0, y1);
        const int first = std::max(0, int(std::floor(low)) / dial::BandHeight);
        const int last = std::min(dial::BandCount - 1, int(std::floor(high)) / dial::BandHeight);
        for (int k = first; k <= last; ++k) {
            const float top = std::max(low, float(k * dial::BandHeight) - 0.5f);
            const float bottom = std::min(high, float((k + 1) * dial::BandHeight) - 0.5f);
            float a = std::min(x0, x1), b = std::max(x0, x1);
            if (high > low) {
                const float at = x0 + (x1 - x0) * (top - y0) / (y1 - y0);
                const float ab = x0 + (x1 - x0) * (bottom - y0) / (y1 - y0);
                a = std::max(a, std::min(at, ab));
                b = std::min(b, std::max(at, ab));
            }
            Bands.Left[k] = std::min(Bands.Left[k], int(std::floor(a)) - 1);
            Bands.Right[k] = std::max(Bands.Right[k], int(std::ceil(b)) + 2);
        }
        MoveTo(x, y);
    }
};

// The band's rows of a box, within the frame.
dial::Box BandBox(const dial::Bands& bands, int k) {
    return {std::max(bands.Left[k], 0), k * dial::BandHeight,
            std::min(bands.Right[k], dial::FrameWidth),
            std::min((k + 1) * dial::BandHeight, dial::FrameHeight)};
}

// Rows of `box` copied from source (at source's own place, top) to the same place in frame.
void CopyBox(platform::Raster& frame, const platform::Raster& source, dial::Box box, int top = 0) {
    box.Top = std::max(box.Top, top);
    box.Bottom = std::min(box.Bottom, top + source.Height());
    if (box.Empty()) return;
    QImage& to = frame.Image();
    const QImage& from = source.Image();
    for (int row = box.Top; row < box.Bottom; ++row)
        std::memcpy(to.scanLine(row) + ptrdiff_t(box.Left) * 4,
                    from.constScanLine(row - top) + ptrdiff_t(box.Left) * 4,
                    size_t(box.Right - box.Left) * 4);
}

// The rows above the base of a frame's bands, between the frame and its sprite.
template <class Copy> void EachSpriteRow(const dial::Bands& bands, Copy copy) {
    size_t at = 0;
    for (int k = 0; k * dial::BandHeight < dial::BaseTop; ++k) {
        dial::Box box = BandBox(bands, k);
        box.Bottom = std::min(box.Bottom, dial::BaseTop);
        if (box.Empty()) continue;
        const size_t width = size_t(box.Right - box.Left);
        for (int row = box.Top; row < box.Bottom; ++row, at += width)
            copy(row, box.Left, at, width);
    }
}

void FrameToSprite(const platform::Raster& frame, const dial::Bands& bands,
                   std::vector<uint32_t>& sprite) {
    size_t size = 0;
    EachSpriteRow(bands, [&](int, int, size_t at, size_t width) { size = at + width; });
    sprite.resize(size);
    const QImage& from = frame.Image();
    EachSpriteRow(bands, [&](int row, int left, size_t at, size_t width) {
        std::memcpy(sprite.data() + at, from.constScanLine(row) + ptrdiff_t(left) * 4, width * 4);
    });
}

void SpriteToFrame(const std::vector<uint32_t>& sprite, const dial::Bands& bands,
                   platform::Raster& frame) {
    QImage& to = frame.Image();
    uchar* bits = to.bits();
    const qsizetype stride = to.bytesPerLine();
    EachSpriteRow(bands, [&](int row, int left, size_t at, size_t width) {
        std::memcpy(bits + row * stride + ptrdiff_t(left) * 4, sprite.data() + at, width * 4);
    });
}

// One frame: face, rod with its two bevelled edges, the weight for rate b, then the base.
void DrawFrame(platform::Raster& frame, int i, int b, const platform::Raster* face,
               const platform::Raster* base) {
    if (face) frame.Draw(0, 0, *face);
    DrawRod(frame, i, b);
    if (base) frame.Draw(0, dial::BaseTop, *base);
}

// A pen that draws the rod's lines into a picture at a device pixel ratio, a logical pixel wide
// at the ratio's resolution and without smoothing, as the frame's own lines are: the rod's
// seven lines close up without a seam, and slanted edges step by device pixels.
struct SharpPen {
    explicit SharpPen(QImage& image) : Painter(&image) {
        Painter.setRenderHint(QPainter::Antialiasing, false);
    }
    int PenColor = 0;
    QPainter Painter;
    Spot At;
    void MoveTo(Spot p) { At = p; }
    void LineTo(Spot p) {
        QPen pen(platform::ToQColor(PenColor), 1.0);
        pen.setCapStyle(Qt::SquareCap);
        Painter.setPen(pen);
        Painter.drawLine(QPointF(At.X, At.Y), QPointF(p.X, p.Y));
        At = p;
    }
};

// The device rows and columns a logical box covers at a ratio, with a pixel to spare around
// it for lines that stand half a pixel outside.
QRect DeviceBox(const dial::Box& b, qreal ratio, const QSize& bounds) {
    const QRect r(int(std::floor((b.Left - 1) * ratio)), int(std::floor((b.Top - 1) * ratio)),
                  int(std::ceil((b.Right - b.Left + 2) * ratio)),
                  int(std::ceil((b.Bottom - b.Top + 2) * ratio)));
    return r & QRect(QPoint(0, 0), bounds);
}

void CopyDeviceRect(QImage& to, const QImage& from, const QRect& r, int fromTop = 0) {
    for (int row = r.top(); row <= r.bottom(); ++row) {
        const int src = row - fromTop;
        if (src < 0 || src >= from.height()) continue;
        std::memcpy(to.scanLine(row) + ptrdiff_t(r.left()) * 4,
                    from.constScanLine(src) + ptrdiff_t(r.left()) * 4, size_t(r.width()) * 4);
    }
}

} // namespace

namespace pace {

const QImage& SharpDialFrames::Frame(int index, int rate, qreal ratio) {
    if (ratio != ratio_ || rate != rate_) {
        if (ratio != ratio_) {
            face_ = DrawDialFace(ratio);
            base_ = DrawDialBase(ratio);
        }
        ratio_ = ratio;
        rate_ = rate;
        held_ = -1;
        boxes_.assign(dial::FrameCount, {});
        sprites_.assign(dial::FrameCount, {});
    }
    if (held_ == index) return frame_;
    const QSize size = face_.size();
    const int baseTop = int(std::floor(dial::BaseTop * ratio));
    if (frame_.size() != size || held_ < 0) {
        frame_ = face_.copy();
        frame_.setDevicePixelRatio(ratio);
        CopyDeviceRect(frame_, base_, QRect(0, baseTop, size.width(), size.height() - baseTop),
                       baseTop);
    } else {
        // Only the old rod's place above the base goes back to the bare face.
        for (const QRect& r : BoxesOf(held_))
            CopyDeviceRect(frame_, face_, r);
    }
    std::vector<uint32_t>& sprite = sprites_[size_t(index)];
    const std::vector<QRect>& boxes = BoxesOf(index);
    if (sprite.empty()) {
        // Drawn once at this rate; the base stands over the rod's foot.
        {
            SharpPen pen(frame_);
            DrawRod(pen, index, rate);
        }
        CopyDeviceRect(frame_, base_, QRect(0, baseTop, size.width(), size.height() - baseTop),
                       baseTop);
        for (const QRect& r : boxes)
            for (int row = r.top(); row <= r.bottom(); ++row) {
                const auto* from = reinterpret_cast<const uint32_t*>(frame_.constScanLine(row));
                sprite.insert(sprite.end(), from + r.left(), from + r.left() + r.width());
            }
    } else {
        size_t at = 0;
        for (const QRect& r : boxes)
            for (int row = r.top(); row <= r.bottom(); ++row, at += size_t(r.width()))
                std::memcpy(frame_.scanLine(row) + ptrdiff_t(r.left()) * 4, sprite.data() + at,
                            size_t(r.width()) * 4);
    }
    held_ = index;
    return frame_;
}

const std::vector<QRect>& SharpDialFrames::BoxesOf(int index) {
    std::vector<QRect>& boxes = boxes_[size_t(index)];
    if (!boxes.empty()) return boxes;
    // The device pixels of each band the rod touches, above the base, the bands apart.
    const dial::Bands bands = dial::RodBands(index, rate_);
    const QSize size = face_.size();
    const int baseTop = int(std::floor(dial::BaseTop * ratio_));
    int covered = 0; // device rows of the bands before
    for (int k = 0; k * dial::BandHeight < dial::BaseTop; ++k) {
        const int top = k * dial::BandHeight;
        const dial::Box box{std::max(bands.Left[k], 0), top,
                            std::min(bands.Right[k], dial::FrameWidth),
                            std::min(top + dial::BandHeight, dial::FrameHeight)};
        if (box.Empty()) continue;
        QRect r = DeviceBox(box, ratio_, size);
        r.setTop(std::max(r.top(), covered));
        r.setBottom(std::min(r.bottom(), baseTop - 1));
        if (r.isEmpty()) continue;
        boxes.push_back(r);
        covered = r.bottom() + 1;
    }
    return boxes;
}

} // namespace pace

dial::Bands dial::RodBands(int frame, int b) {
    BandPen pen;
    DrawRod(pen, frame, b);
    return pen.Bands;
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
    plainBase_ = MakeDialBase();
    ImageList3_Metranom_Podstav = {plainBase_};
    Timer4_Metranom_Ris.OnTimer = [this] { Timer4_Metranom_RisTimer(); };
    Timer5_Corect_Ris_Metranom.OnTimer = [this] { Timer5_Corect_Ris_MetranomTimer(); };
}

const platform::Raster& DialFrameSet::operator[](int index) const {
    if (index != drawn_) {
        current_ ^= 1;
        platform::Raster& frame = frames_[current_];
        const int b = Rate();
        const int held = held_[current_];
        if (held >= 0 && !face_.empty() && !base_.empty() && frame.Width() == dial::FrameWidth) {
            // Only the old rod's place goes back to the bare face, and the base goes back over
            // the new rod's foot: the rest of the frame is the same in every frame of a rate.
            const dial::Bands& old = BandsOf(held);
            const dial::Bands& now = BandsOf(index);
            if (sprites_.empty()) sprites_.resize(dial::FrameCount);
            std::vector<uint32_t>& sprite = sprites_[size_t(index)];
            const bool kept = !sprite.empty();
            for (int k = 0; k * dial::BandHeight < dial::BaseTop; ++k) {
                dial::Box box = BandBox(old, k);
                box.Bottom = std::min(box.Bottom, dial::BaseTop); // the base's rows stay
                const dial::Box over = BandBox(now, k);
                if (!kept || over.Empty() || box.Empty()) {
                    CopyBox(frame, face_[0], box);
                    continue;
                }
                // The sprite covers its own bands whole: the face goes back only beside them.
                CopyBox(frame, face_[0],
                        {box.Left, box.Top, std::min(box.Right, over.Left), box.Bottom});
                CopyBox(frame, face_[0],
                        {std::max(box.Left, over.Right), box.Top, box.Right, box.Bottom});
            }
            if (kept) {
                SpriteToFrame(sprite, now, frame);
            } else {
                // Drawn once at this rate; the base's rows take no part in the sprite, as they
                // are the same in every frame.
                DrawRod(frame, index, b);
                for (int k = 0; k < dial::BandCount; ++k)
                    CopyBox(frame, base_[0], BandBox(now, k), dial::BaseTop);
                FrameToSprite(frame, now, sprite);
            }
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

const dial::Bands& DialFrameSet::BandsOf(int index) const {
    if (bands_.empty()) bands_.resize(dial::FrameCount);
    std::optional<dial::Bands>& bands = bands_[size_t(index)];
    if (!bands) bands = dial::RodBands(index, Rate());
    return *bands;
}

dial::Change DialFrameSet::TakeChange(int index) {
    dial::Change change = dial::Change::Whole();
    if (shown_ >= 0) {
        const dial::Bands& from = BandsOf(shown_);
        const dial::Bands& to = BandsOf(index);
        change.Count = 0;
        // Below the base's top every frame is the same.
        for (int k = 0; k * dial::BandHeight < dial::BaseTop; ++k) {
            dial::Box a = BandBox(from, k), b = BandBox(to, k);
            a.Bottom = b.Bottom = std::min(a.Bottom, dial::BaseTop);
            dial::Box box = a.Empty() ? b : a;
            if (!a.Empty() && !b.Empty())
                box = {std::min(a.Left, b.Left), a.Top, std::max(a.Right, b.Right), a.Bottom};
            if (!box.Empty()) change.Boxes[change.Count++] = box;
            if (!b.Empty()) change.Sprite[change.SpriteCount++] = b;
        }
        if (!face_.empty() && face_[0].Width() == dial::FrameWidth) {
            change.Ground = &face_[0];
            change.SpriteKey = generation_ * dial::FrameCount + uint64_t(index) + 1;
        } else {
            change.SpriteCount = 0;
        }
    }
    shown_ = index;
    return change;
}

void DialFrameSet::SetInterval(unsigned interval) {
    ready_ = true;
    interval_ = interval;
    ++generation_;
    drawn_ = -1;
    shown_ = -1;
    held_[0] = held_[1] = -1;
    bands_.clear();
    sprites_.clear();
    // The frames on show may still hold the old picture: draw afresh, never into them.
    frames_[0] = platform::Raster();
    frames_[1] = platform::Raster();
}

void Dial::WriteRateOnBase(unsigned interval) {
    const int rate = int(60000u / std::max(1u, interval));
    const int written = rate > ScaleTop ? rate : 0;
    if (written == baseRate_ || plainBase_.Empty()) return;
    baseRate_ = written;
    platform::Raster base = plainBase_;
    if (written) {
        QPainter p(&base.Image());
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(15);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(238, 226, 196));
        p.drawText(QRect(0, 6, dial::FrameWidth, 20), Qt::AlignCenter, QString::number(written));
    }
    ImageList3_Metranom_Podstav = {base};
}

void Dial::CreateDialFrames() {
    WriteRateOnBase(unsigned(beat_.Timer1_metranom.Interval()));
    DialFrames.SetInterval(unsigned(beat_.Timer1_metranom.Interval()));
}

void Dial::DrawDialFrames(unsigned interval) {
    drawnInterval_ = interval;
    // Every frame of a new rate is drawn afresh, the base with it.
    WriteRateOnBase(interval);
    DialFrames.SetInterval(interval);
}

void Dial::ShowDialFrame(int index) {
    if (index < 0 || index >= dial::FrameCount || DialFrames.empty()) return;
    if (!shown_) {
        dueFrame_ = index;
        return;
    }
    ShownFrame = index;
    const dial::Change changed = DialFrames.TakeChange(index);
    if (Show)
        Show([this, index]() -> const platform::Raster& { return DialFrames[index]; }, changed);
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

void Dial::SetShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    if (!shown) return;
    const int due = dueFrame_;
    dueFrame_ = -1;
    if (beat_.Running) {
        // Where the swing is now, and on from there; stopped meanwhile, it stays at rest.
        const int k = dial::SwingOffset(platform::NowMs() - beat_.BeatClock,
                                        beat_.Timer1_metranom.Interval());
        DialFrame = k;
        ShowDialFrame(dial::RestFrame + k);
        Timer4_Metranom_Ris.SetEnabled(true);
    } else if (due >= 0) {
        ShowDialFrame(due);
    }
}

void Dial::Timer4_Metranom_RisTimer() {
    if (!shown_ && !stripScrolling_) {
        // Nothing to draw and nothing to scroll: no more ticks until the dial is seen again.
        Timer4_Metranom_Ris.SetEnabled(false);
        return;
    }
    const int period = beat_.Timer1_metranom.Interval();
    const int64_t now = platform::NowMs();
    const int64_t elapsed = now - beat_.BeatClock;
    // Stopped, the start-up swing comes to rest after a while; reading, it swings on.
    if (!beat_.Running && !beat_.Timer1_metranom.Enabled() && elapsed > StartupSwingMs) {
        Timer4_Metranom_Ris.SetEnabled(false);
        DialFrame = 0;
        ShowDialFrame(dial::RestFrame);
        return;
    }
    const int k = dial::SwingOffset(elapsed, period);
    // The strip scrolls a pixel or two a tick, and the dial keeps to its ticks; alone, the
    // dial wakes only when its next step is due.
    if (stripScrolling_ ? k != DialFrame : dial::SwingFrameDue(DialFrame, k, now - swingShownMs_)) {
        ShowDialFrame(dial::RestFrame + k);
        DialFrame = k;
        swingShownMs_ = now;
    }
    if (OnSwing) OnSwing(elapsed, period);
    Timer4_Metranom_Ris.SetInterval(
        stripScrolling_ ? SwingFrameMs
                        : dial::NextSwingFrameMs(elapsed, period, DialFrame, now - swingShownMs_,
                                                 SwingFrameMs));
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
