// SPDX-License-Identifier: GPL-3.0-or-later
#include "progress/buk_pozic.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>

#include "platform/color.h"

namespace book {

// Red sits in the low byte, and adding 128 modulo 256 wraps within the channel. Face 0x00FFFF has
// red 255, green 255, blue 0; they become 127, 127, 128 and, with red and blue exchanged,
// 0x7F7F80.
int EdgeColorFor(int faceColor) {
    const int r = ((faceColor & 0xFF) + 128) % 256;
    const int g = (((faceColor >> 8) & 0xFF) + 128) % 256;
    const int b = (((faceColor >> 16) & 0xFF) + 128) % 256;
    // Red and blue change places.
    return b | (g << 8) | (r << 16);
}

// A 105 x 73 picture, 40000 bytes and step 400 give 100 sheets, cut to 24 by the height and then
// to 21 by the width. The page height is 52, and the edges are 42 and 63, so the gap between them
// is as wide as the number of sheets. A side of 0 gives no sheets.
Layout LayoutFor(int width, int height, int64_t fileSize, int step) {
    Layout l;
    // A step of 0 would divide by zero below.
    l.Step = step == 0 ? 400 : step;
    int64_t t = fileSize / l.Step;
    if (t <= 0) t = 1;
    if (t > height / 3) t = height / 3;
    if (double(t) > width * 5.0 / 24.0) t = int64_t(width * 5.0 / 24.0);
    l.Sheets = int16_t(t);
    l.PageHeight = int16_t(height - t);
    l.LeftEdge = int16_t((width - t) / 2);
    l.RightEdge = int16_t(width - (width - t - l.LeftEdge));
    l.SpineHeight = l.PageHeight;
    return l;
}

// Works in ten-thousandths of the file, rounded down: 20000 of 40000 bytes with 21 sheets gives q
// = 5000 and 10 sheets. Before the end of the file q is at most 9999, so an open book keeps at
// least one unread sheet.
int ReadSheets(int sheets, int64_t pozic, int64_t fileSize) {
    if (fileSize <= 0) return 0;
    const int64_t q = pozic * 10000 / fileSize;
    return int(double(sheets) * double(q) * 0.0001);
}

PressResult Press(const PressState& s, int x, int y) {
    const int w = s.Width, h = s.Height;
    const int le = s.Geometry.LeftEdge, re = s.Geometry.RightEdge;
    const int ph = s.Geometry.PageHeight;
    const int64_t step = s.Geometry.Step;
    PressResult out{s.Pozic, false, s.FlipX};
    // The control is larger than its picture; a press outside the picture means nothing.
    if (x < 0 || y < 0 || x >= w || y >= h) return out;

    int16_t flip = s.FlipX;
    // DrawBook leaves the crease of a closed book just outside the edges. The middle stands in for
    // it: edges 42 and 63 give 52, with 10 sheets to the left and 11 to the right.
    if (flip < le || flip > re) flip = int16_t((le + re) / 2);
    out.FlipX = flip;
    const int16_t dL = int16_t(flip - le);
    const int16_t dR = int16_t(re - flip);
    // Width of the slanted outer side of each stack, with the same factor that DrawBook uses to
    // draw it: 10 sheets give 15 pixels, 11 give 17.
    const int16_t gL = int16_t(dL * 1.5708);
    const int16_t gR = int16_t(dR * 1.5708);
    int64_t pozic = s.Pozic;
    const int64_t size = s.FileSize;

    if (x <= flip) {
        // Nothing has been read, so there is nowhere to go back to. FlipX is already set in the
        // result, Seeked stays false.
        if (pozic <= 0 && x < re) return out;
        // Above the top sheet of the stack there is bare background, and a press there changes
        // nothing.
        if (y > h - dL - ph) {
            out.Seeked = true;
            if (x < gL)
                pozic = int64_t(x) * pozic / gL;
            else if (y >= h - dL && x < le)
                pozic = int64_t(h - y) * pozic / dL;
            else
                pozic -= step;
        }
    } else {
        if (pozic >= size && x > le) return out;
        if (y > h - dR - ph) {
            out.Seeked = true;
            // Mirror of the left side, counted back from the end: size 40000, place 20000, w =
            // 105, gR = 17 and x = 100 give 40000 - 5882 = 34118.
            if (x > w - gR)
                pozic = size - int64_t(w - x) * (size - pozic) / gR;
            else if (y >= h - dR && x > re)
                pozic = size - int64_t(h - y) * (size - pozic) / dR;
            else
                pozic += step;
        }
    }
    // A whole step can run past either end of the file.
    out.Pozic = std::clamp<int64_t>(pozic, 0, std::max<int64_t>(0, size));
    return out;
}

} // namespace book

TBukPozic::TBukPozic() {
    SetFaceColor(platform::clYellow);
}

TBukPozic::~TBukPozic() = default;

void TBukPozic::SetFaceColor(int color) {
    FaceColor = color;
    EdgeColor = book::EdgeColorFor(color);
    Book.BrushColor = FaceColor;
    ShowBook();
    layoutChanged_ = true;
    DrawBook();
}

void TBukPozic::SetBookHeight(int pixels) {
    bookHeight_ = pixels;
    Book.SetSize(bookWidth_, bookHeight_);
    LayoutBook();
}

void TBukPozic::SetBookWidth(int pixels) {
    bookWidth_ = pixels;
    Book.SetSize(bookWidth_, bookHeight_);
    LayoutBook();
}

// Pozic is left as it was, so this redraw may still use the former file's place; the session calls
// SetPozic right after it.
void TBukPozic::SetFileSize(int64_t bytes) {
    FileSize = bytes;
    LayoutBook();
}

void TBukPozic::SetPozic(int64_t bytes) {
    Pozic = bytes;
    DrawBook();
}

void TBukPozic::SetStep(int bytes) {
    Step = bytes;
    LayoutBook();
}

void TBukPozic::LayoutBook() {
    const book::Layout l = book::LayoutFor(bookWidth_, bookHeight_, FileSize, Step);
    // Written back because a step of 0 has become 400 here.
    Step = l.Step;
    Sheets = l.Sheets;
    PageHeight = l.PageHeight;
    LeftEdge = l.LeftEdge;
    RightEdge = l.RightEdge;
    SpineHeight = l.SpineHeight;
    layoutChanged_ = true;
    DrawBook();
}

namespace book {

// The book's shapes in the window's pixels, for any canvas: the raster the window shows at a
// device pixel ratio of 1, or a picture at another ratio.
struct Shape {
    int W = 0, H = 0;
    int Sheets = 0, PageHeight = 0, SpineHeight = 0, LeftEdge = 0, RightEdge = 0;
    int Ground = 0, Face = 0, Edge = 0;
    int64_t FileSize = 0, Pozic = 0;
    int ReadSheets = 0;
};

} // namespace book

namespace {

using BookShape = book::Shape;

// The raster's own operations; a coordinate worked out in fractions is cut to its pixel.
struct RasterCanvas {
    platform::Raster& R;
    int& BrushColor = R.BrushColor;
    int& PenColor = R.PenColor;
    void FillRect(double l, double t, double r, double b) {
        R.FillRect(int(l), int(t), int(r), int(b));
    }
    void Rectangle(double l, double t, double r, double b) {
        R.Rectangle(int(l), int(t), int(r), int(b));
    }
    void Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
        R.Pie(x1, y1, x2, y2, x3, y3, x4, y4);
    }
    void Line(int x1, int y1, int x2, int y2) {
        R.MoveTo(x1, y1);
        R.LineTo(x2, y2);
    }
};

// The same operations on a picture at a device pixel ratio, in logical pixels: a pixel's line
// of the raster is a logical pixel wide here, and fractions and curves are kept at the ratio's
// resolution.
struct ScaledCanvas {
    ScaledCanvas(int w, int h, qreal ratio)
        : Image(int(std::ceil(w * ratio)), int(std::ceil(h * ratio)), QImage::Format_RGB32) {
        Image.setDevicePixelRatio(ratio);
        Image.fill(Qt::black);
        Painter.begin(&Image);
        Painter.setRenderHint(QPainter::Antialiasing, false);
    }
    QImage Image;
    QPainter Painter;
    int BrushColor = 0;
    int PenColor = 0;
    void Fill(double l, double t, double r, double b, int colour) {
        if (l > r) std::swap(l, r);
        if (t > b) std::swap(t, b);
        Painter.fillRect(QRectF(l, t, r - l, b - t), platform::ToQColor(colour));
    }
    void FillRect(double l, double t, double r, double b) { Fill(l, t, r, b, BrushColor); }
    void Rectangle(double l, double t, double r, double b) {
        if (l > r) std::swap(l, r);
        if (t > b) std::swap(t, b);
        if (r - l < 1 || b - t < 1) return;
        Fill(l, t, r, b, BrushColor);
        Fill(l, t, r, t + 1, PenColor);
        Fill(l, b - 1, r, b, PenColor);
        Fill(l, t, l + 1, b, PenColor);
        Fill(r - 1, t, r, b, PenColor);
    }
    void Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
        if (x1 > x2) std::swap(x1, x2);
        if (y1 > y2) std::swap(y1, y2);
        if (x2 - x1 < 1 || y2 - y1 < 1) return;
        const platform::PieArc arc = platform::PieArcOf(x1, y1, x2, y2, x3, y3, x4, y4);
        Painter.setPen(QPen(platform::ToQColor(PenColor), 1.0));
        Painter.setBrush(platform::ToQColor(BrushColor));
        // The raster's outline runs through its pixels' centres.
        Painter.drawPie(QRectF(x1 + 0.5, y1 + 0.5, x2 - x1 - 1, y2 - y1 - 1), arc.Start, arc.Span);
    }
    void Line(int x1, int y1, int x2, int y2) {
        // Up to the end point, not through it, as the raster's lines.
        if (x1 == x2)
            Fill(x1, std::min(y1, y2 + 1), x1 + 1, std::max(y1 + 1, y2), PenColor);
        else if (y1 == y2)
            Fill(std::min(x1, x2 + 1), y1, std::max(x1 + 1, x2), y1 + 1, PenColor);
        else {
            QPen pen(platform::ToQColor(PenColor), 1.0);
            pen.setCapStyle(Qt::FlatCap);
            Painter.setPen(pen);
            Painter.drawLine(QPointF(x1 + 0.5, y1 + 0.5), QPointF(x2 + 0.5, y2 + 0.5));
        }
    }
};

template <class Canvas> void PaintBook(Canvas& book, const BookShape& s) {
    const int w = s.W, h = s.H;
    const int t = s.Sheets, ph = s.PageHeight, sh = s.SpineHeight;
    const int le = s.LeftEdge, re = s.RightEdge;
    auto sheetColours = [&] {
        book.BrushColor = s.Face;
        book.PenColor = s.Edge;
    };
    auto clearColours = [&] {
        book.BrushColor = s.Ground;
        book.PenColor = s.Ground;
    };

    clearColours();
    book.FillRect(0, 0, w, h);
    sheetColours();
    // No file: an empty picture, not the book of a file opened before.
    if (s.FileSize <= 0) return;

    if (s.Pozic <= 0 || s.Pozic >= s.FileSize) {
        // A closed book; its fore-edge bulges, most in the middle of the block.
        const int g = int(t * 0.134);
        const bool onRight = s.Pozic <= 0;
        for (int i = 0; i <= t; ++i) {
            const int half = t / 2 - i;
            const int o = int(t - std::sqrt(double(t * t - half * half)));
            const int b = g - o;
            if (onRight) {
                book.Rectangle(re - b, h - i, w - b, h - i - ph);
                clearColours();
                book.Rectangle(w - b, h - i, w, h - i - ph);
            } else {
                book.Rectangle(b, h - i, le + b, h - i - ph);
                clearColours();
                book.Rectangle(0, h - i, b, h - i - ph);
            }
            sheetColours();
        }
        return;
    }

    const int l = s.ReadSheets;
    const int r = t - l;
    for (int i = 0; i <= l; ++i)
        book.Rectangle(1.5708 * i, h - i, le, h - i - ph);
    for (int i = 0; i <= r; ++i)
        book.Rectangle(w - 1.5708 * i, h - i, re, h - i - ph);
    book.Rectangle(le, h - sh, re, h);

    // The top sheets bend into the spine...
    book.Pie(le - l, h - sh - l, le + l, h - sh + l, w, h - sh, le, 0);
    book.Pie(re - r, h - sh - r, re + r, h - sh + r, re, 0, 0, h - sh);
    // ...and so do the lowest ones.
    book.BrushColor = s.Edge;
    book.Pie(le - l, h - l, le + l, h + l, w, h, le, 0);
    book.Pie(re - r, h - r, re + r, h + r, re, 0, 0, h);

    // Wipe the outlines where the stacks meet the bends.
    book.PenColor = s.Face;
    book.Line(le, h - l - 2, le, h - sh - l);
    book.Line(le - 1, h - l - 2, le - 1, h - sh - l);
    book.Line(re, h - r - 2, re, h - sh - r);
    book.Line(re - 1, h - r - 2, re - 1, h - sh - r);
    book.Line(re, h - sh, le, h - sh);
    book.Line(re, h - sh - 1, le, h - sh - 1);

    book.PenColor = s.Edge;
    const int flip = le + l;
    book.Line(flip, h, flip, h - sh - 2);
    book.Line(flip - 1, h, flip - 1, h - sh - 2);
}

} // namespace

book::Shape TBukPozic::CurrentShape() const {
    book::Shape s;
    s.W = Book.Width();
    s.H = Book.Height();
    s.Sheets = Sheets;
    s.PageHeight = PageHeight;
    s.SpineHeight = SpineHeight;
    s.LeftEdge = LeftEdge;
    s.RightEdge = RightEdge;
    s.Ground = platform::ButtonFaceColor();
    s.Face = FaceColor;
    s.Edge = EdgeColor;
    s.FileSize = FileSize;
    s.Pozic = Pozic;
    s.ReadSheets = book::ReadSheets(Sheets, Pozic, FileSize);
    return s;
}

void TBukPozic::DrawBook() {
    const book::Shape s = CurrentShape();
    const bool open = s.FileSize > 0 && s.Pozic > 0 && s.Pozic < s.FileSize;
    // The crease would not move.
    if (open && FlipX == s.LeftEdge + s.ReadSheets && !layoutChanged_) return;
    RasterCanvas canvas{Book};
    PaintBook(canvas, s);
    if (open)
        FlipX = int16_t(s.LeftEdge + s.ReadSheets);
    else if (s.FileSize > 0)
        FlipX = int16_t(s.Pozic <= 0 ? s.RightEdge + 1 : s.LeftEdge - 1);
    ShowBook();
    layoutChanged_ = false;
}

QImage TBukPozic::PictureAt(qreal ratio) const {
    const book::Shape s = CurrentShape();
    if (s.W <= 0 || s.H <= 0) return {};
    ScaledCanvas canvas(s.W, s.H, ratio);
    PaintBook(canvas, s);
    canvas.Painter.end();
    return canvas.Image;
}

void TBukPozic::BukClick(int x, int y) {
    // Cleared before any return, so a press outside the picture cannot pass for the seek of an
    // earlier one.
    Seeked = false;
    book::PressState s;
    s.Width = Book.Width();
    s.Height = Book.Height();
    s.Geometry.Step = Step == 0 ? 400 : Step;
    s.Geometry.Sheets = Sheets;
    s.Geometry.PageHeight = PageHeight;
    s.Geometry.LeftEdge = LeftEdge;
    s.Geometry.RightEdge = RightEdge;
    s.Geometry.SpineHeight = SpineHeight;
    s.FlipX = FlipX;
    s.Pozic = Pozic;
    s.FileSize = FileSize;
    if (x < 0 || y < 0 || x >= s.Width || y >= s.Height) return;

    const book::PressResult p = book::Press(s, x, y);
    if (p.FlipX != FlipX) {
        // The crease of a closed book was taken as the middle; the next drawing must not
        // mistake that for the crease on show.
        FlipX = p.FlipX;
        layoutChanged_ = true;
    }
    Seeked = p.Seeked;
    Pozic = p.Pozic;
    DrawBook();
}
