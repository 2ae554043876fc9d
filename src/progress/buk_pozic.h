// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>
#include <cstdint>
#include <functional>

#include "platform/raster.h"

namespace book {
struct Shape;
}

// The position indicator: an open book seen from above, read sheets on the left and unread on
// the right, with a crease at the reading position. A press on it chooses a new position; the
// reading session applies it on the click that follows. It draws into its own raster and hands
// each new picture to OnPicture; showing it and taking the mouse are a window's.
class TBukPozic {
  public:
    TBukPozic();
    ~TBukPozic();

    void SetFaceColor(int color);
    void SetBookHeight(int pixels);
    void SetBookWidth(int pixels);
    void SetFileSize(int64_t bytes);
    void SetPozic(int64_t bytes);
    void SetStep(int bytes);
    void LayoutBook();
    void DrawBook();
    void BukClick(int x, int y);

    int EdgeColor = 0;
    int FaceColor = 0;
    int64_t FileSize = 0;
    int64_t Pozic = 0;
    int Step = 0;
    int16_t Sheets = 0;
    int16_t PageHeight = 0;
    int16_t RightEdge = 0;
    int16_t LeftEdge = 0;
    int16_t SpineHeight = 0;
    int16_t FlipX = 0;
    platform::Raster Book;
    bool Seeked = false;

    // The picture as last handed out.
    const QImage& Picture() const { return shown_; }
    // The same picture drawn at a device pixel ratio (a 200 % screen: 2) from its shapes, in
    // logical pixels of the book's size.
    QImage PictureAt(qreal ratio) const;
    std::function<void(const platform::Raster&)> OnPicture;

  private:
    book::Shape CurrentShape() const;
    void ShowBook() {
        shown_ = Book.Image();
        if (OnPicture) OnPicture(Book);
    }
    QImage shown_;
    // Set when the layout or the colours change, so the next DrawBook redraws even though the
    // crease stays in the same column.
    bool layoutChanged_ = true;
    // The raster holds no size while either side is 0, so the asked-for size is kept here.
    int bookWidth_ = 0;
    int bookHeight_ = 0;
};

namespace book {

// The sheets' outline colour for a face colour: every channel moved by half its range, red and
// blue exchanged.
int EdgeColorFor(int faceColor);

struct Layout {
    int Step = 400;
    int16_t Sheets = 1;
    int16_t PageHeight = 0;
    int16_t LeftEdge = 0;
    int16_t RightEdge = 0;
    int16_t SpineHeight = 0;
};
// The block of a width x height picture for a file of fileSize bytes and screens of step bytes.
Layout LayoutFor(int width, int height, int64_t fileSize, int step);

// Sheets on the read side for a position in an open book (0 < pozic < fileSize).
int ReadSheets(int sheets, int64_t pozic, int64_t fileSize);

// What a press at (x, y) on the picture does.
struct PressState {
    int Width = 0;
    int Height = 0;
    Layout Geometry;
    int16_t FlipX = 0; // crease as drawn last
    int64_t Pozic = 0;
    int64_t FileSize = 0;
};
struct PressResult {
    int64_t Pozic = 0; // within 0 .. FileSize
    bool Seeked = false;
    int16_t FlipX = 0; // the crease the press measured from
};
PressResult Press(const PressState& state, int x, int y);

} // namespace book
