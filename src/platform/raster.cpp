// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/raster.h"

#include <QFontMetrics>
#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/color.h"

namespace platform {

namespace {

inline void Normalize(int& a, int& b) {
    if (a > b) std::swap(a, b);
}

} // namespace

void Raster::SetSize(int width, int height) {
    // A zero or negative side gives a null image, which reports 0 for both sides. An empty raster
    // therefore stays empty under SetWidth or SetHeight; SetSize must name both sides.
    width = std::max(0, width);
    height = std::max(0, height);
    if (width == Width() && height == Height()) return;
    QImage next;
    if (width > 0 && height > 0) {
        next = QImage(width, height, QImage::Format_RGB32);
        next.fill(Qt::black);
        if (!image_.isNull()) {
            QPainter p(&next);
            p.drawImage(0, 0, image_);
        }
    }
    image_ = next;
}

void Raster::Assign(const QImage& image) {
    image_ = image.isNull() ? QImage() : image.convertToFormat(QImage::Format_RGB32);
}

void Raster::FillRect(int left, int top, int right, int bottom) {
    if (image_.isNull()) return;
    Normalize(left, right);
    Normalize(top, bottom);
    const QRect r = QRect(left, top, right - left, bottom - top).intersected(image_.rect());
    if (r.isEmpty()) return;
    const QRgb c = ToQRgb(BrushColor);
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
        // QRect::right() is the last column inside, hence the + 1: left 2 and right 5 give right()
        // 4 and fill columns 2, 3 and 4.
        std::fill(line + r.left(), line + r.right() + 1, c);
    }
}

void Raster::Rectangle(int left, int top, int right, int bottom) {
    Normalize(left, right);
    Normalize(top, bottom);
    if (right - left < 1 || bottom - top < 1) return;
    FillRect(left, top, right, bottom);
    // FillRect paints with BrushColor, so the four one-pixel edges borrow it for the pen colour
    // and it is put back afterwards.
    const int save = BrushColor;
    BrushColor = PenColor;
    FillRect(left, top, right, top + 1);
    FillRect(left, bottom - 1, right, bottom);
    FillRect(left, top, left + 1, bottom);
    FillRect(right - 1, top, right, bottom);
    BrushColor = save;
}

void Raster::Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    if (image_.isNull()) return;
    Normalize(x1, x2);
    Normalize(y1, y2);
    if (x2 - x1 < 1 || y2 - y1 < 1) return;
    const PieArc arc = PieArcOf(x1, y1, x2, y2, x3, y3, x4, y4);
    QPainter p(&image_);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(ToQColor(PenColor), 0));
    p.setBrush(ToQColor(BrushColor));
    p.drawPie(QRectF(x1, y1, x2 - x1 - 1, y2 - y1 - 1), arc.Start, arc.Span);
}

PieArc PieArcOf(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    const double cx = (x1 + x2) / 2.0;
    const double cy = (y1 + y2) / 2.0;
    // Screen y grows downwards; angles are measured counter-clockwise as seen on screen.
    const double a1 = std::atan2(-(y3 - cy), x3 - cx);
    const double a2 = std::atan2(-(y4 - cy), x4 - cx);
    double span = a2 - a1;
    while (span <= 0)
        span += 2 * M_PI;
    return {qRound(qRadiansToDegrees(a1) * 16), qRound(qRadiansToDegrees(span) * 16)};
}

void Raster::LineTo(int x, int y) {
    // Bresenham, end point excluded. The image is detached once per line, not once per pixel.
    int x0 = penX_, y0 = penY_;
    const int dx = std::abs(x - x0), sx = x0 < x ? 1 : -1;
    const int dy = -std::abs(y - y0), sy = y0 < y ? 1 : -1;
    // The error term decides in each pass whether x, y or both advance. From (0,0) to (3,1) it
    // starts at 3 - 1 = 2 and the pixels are (0,0), (1,0) and (2,1); the loop ends on reaching
    // (3,1).
    int err = dx + dy;
    const int w = Width(), h = Height();
    QRgb* bits = image_.isNull() ? nullptr : reinterpret_cast<QRgb*>(image_.bits());
    const qsizetype stride = image_.bytesPerLine() / qsizetype(sizeof(QRgb));
    const QRgb c = ToQRgb(PenColor);
    while (x0 != x || y0 != y) {
        if (bits && x0 >= 0 && y0 >= 0 && x0 < w && y0 < h) bits[y0 * stride + x0] = c;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    penX_ = x;
    penY_ = y;
}

void Raster::TextOut(int x, int y, const QString& text) {
    if (image_.isNull() || text.isEmpty()) return;
    const QFont f = CanvasFont.ToQFont();
    const QFontMetrics fm(f);
    const int w = fm.horizontalAdvance(text);
    const int save = BrushColor;
    FillRect(x, y, x + w, y + fm.height());
    BrushColor = save;
    QPainter p(&image_);
    p.setFont(f);
    p.setPen(ToQColor(CanvasFont.Color));
    // drawText places the baseline while y is the top of the line, so the ascent is added to set
    // the text inside the filled box.
    p.drawText(x, y + fm.ascent(), text);
}

int Raster::TextWidth(const QString& text) const {
    return QFontMetrics(CanvasFont.ToQFont()).horizontalAdvance(text);
}

int Raster::TextHeight(const QString&) const {
    return QFontMetrics(CanvasFont.ToQFont()).height();
}

void Raster::Draw(int x, int y, const Raster& source) {
    if (image_.isNull() || source.image_.isNull()) return;
    if (&source == this) {
        const QImage copy = image_.copy();
        QPainter p(&image_);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(x, y, copy);
        return;
    }
    if (source.image_.format() == image_.format() && image_.depth() == 32) {
        // A straight copy of rows: what the painter does in Source mode, without starting one
        // (a dial frame begins with a whole face copied this way).
        const QRect to = QRect(QPoint(x, y), source.image_.size()) & image_.rect();
        for (int row = to.top(); row <= to.bottom(); ++row)
            std::memcpy(image_.scanLine(row) + ptrdiff_t(to.left()) * 4,
                        source.image_.constScanLine(row - y) + ptrdiff_t(to.left() - x) * 4,
                        size_t(to.width()) * 4);
        return;
    }
    QPainter p(&image_);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(x, y, source.image_);
}

void Raster::CopyRect(int dl, int dt, int dr, int db, const Raster& source, int sl, int st, int sr,
                      int sb) {
    if (image_.isNull() || source.image_.isNull()) return;
    const QImage src = &source == this ? image_.copy() : source.image_;
    QPainter p(&image_);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // The painter scales the source rectangle to the target when their sizes differ.
    p.drawImage(QRect(dl, dt, dr - dl, db - dt), src, QRect(sl, st, sr - sl, sb - st));
}

int Raster::Pixel(int x, int y) const {
    // An empty raster has width and height 0, so this test also keeps the row access below from a
    // null image.
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return -1;
    return FromQRgb(reinterpret_cast<const QRgb*>(image_.constScanLine(y))[x]);
}

void Raster::SetPixel(int x, int y, int bgr) {
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return;
    reinterpret_cast<QRgb*>(image_.scanLine(y))[x] = ToQRgb(bgr);
}

int Raster::EffectiveTransparentColor() const {
    if (TransparentColor >= 0) return TransparentColor;
    return Height() > 0 ? Pixel(0, Height() - 1) : 0;
}

} // namespace platform
