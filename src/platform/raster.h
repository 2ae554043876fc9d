// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>
#include <QString>

#include "platform/font.h"

namespace platform {

// A pie's arc as QPainter::drawPie takes it (sixteenths of a degree): in the box with corners
// (x1, y1) and (x2, y2), already in order, from the ray through (x3, y3) counter-clockwise as seen
// on screen to the ray through (x4, y4).
struct PieArc {
    int Start = 0;
    int Span = 0;
};
PieArc PieArcOf(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);

// An off-screen 32-bit RGB raster with the canvas operations the program draws with. Colours are
// 0x00BBGGRR. Rectangles are (left, top, right, bottom) with the right and bottom edges excluded;
// LineTo draws up to but not including its end point; pixels outside the raster are dropped.
class Raster {
  public:
    Raster() = default;
    Raster(int width, int height) { SetSize(width, height); }

    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    void SetSize(int width, int height); // keeps what fits, new area black
    void SetWidth(int width) { SetSize(width, Height()); }
    void SetHeight(int height) { SetSize(Width(), height); }
    bool Empty() const { return image_.isNull(); }

    // Canvas state.
    int BrushColor = 0xFFFFFF;
    int PenColor = 0x000000;
    int TransparentColor = -1; // -1: the bottom-left pixel decides
    Font CanvasFont;

    void FillRect(int left, int top, int right, int bottom);  // brush only
    void Rectangle(int left, int top, int right, int bottom); // brush inside, pen outline
    // A filled circular sector in the box, from the ray through (x3,y3) counter-clockwise to the
    // ray through (x4,y4), outlined with the pen.
    void Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    void MoveTo(int x, int y) {
        penX_ = x;
        penY_ = y;
    }
    void LineTo(int x, int y);
    void TextOut(int x, int y, const QString& text); // brush behind, font colour
    int TextWidth(const QString& text) const;
    int TextHeight(const QString& text) const;
    void Draw(int x, int y, const Raster& source); // opaque copy; source may be this raster
    void CopyRect(int dl, int dt, int dr, int db, const Raster& source, int sl, int st, int sr,
                  int sb);

    int Pixel(int x, int y) const; // -1 outside
    void SetPixel(int x, int y, int bgr);
    int EffectiveTransparentColor() const;

    QImage& Image() { return image_; }
    const QImage& Image() const { return image_; }
    void Assign(const QImage& image);

  private:
    QImage image_;
    int penX_ = 0;
    int penY_ = 0;
};

} // namespace platform
