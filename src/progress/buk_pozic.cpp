/*
 * Lays out, draws and hit-tests a picture of a book that shows how far a file has been read. The
 * functions in namespace book do the arithmetic without touching a raster; TBukPozic keeps the
 * state, feeds it to them and draws. A change of size, file or step goes through LayoutBook to
 * DrawBook, while a new position goes to DrawBook directly. FlipX links drawing and pressing:
 * DrawBook records the crease there, and Press measures from it.
 */
#include "progress/buk_pozic.h"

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

void TBukPozic::DrawBook() {
    const int w = Book.Width(), h = Book.Height();
    const int t = Sheets, ph = PageHeight, sh = SpineHeight;
    const int le = LeftEdge, re = RightEdge;
    const int face = platform::ButtonFaceColor();
    auto sheetColours = [&] {
        Book.BrushColor = FaceColor;
        Book.PenColor = EdgeColor;
    };
    auto clearColours = [&] {
        Book.BrushColor = face;
        Book.PenColor = face;
    };

    clearColours();
    Book.FillRect(0, 0, w, h);
    sheetColours();
    if (FileSize <= 0) {
        // No file: an empty picture, not the book of a file opened before.
        ShowBook();
        layoutChanged_ = false;
        return;
    }

    // A place outside the file is drawn as a closed book too, since SetPozic does not limit it.
    if (Pozic <= 0 || Pozic >= FileSize) {
        // A closed book; its fore-edge bulges, most in the middle of the block.
        const int g = int(t * 0.134);
        const bool onRight = Pozic <= 0;
        for (int i = 0; i <= t; ++i) {
            const int half = t / 2 - i;
            const int o = int(t - std::sqrt(double(t * t - half * half)));
            // b is the sheet's shift towards the spine. With t = 21, g is 2: the lowest sheet has
            // o = 2 and b = 0, the one at i = 10 has o = 0 and b = 2.
            const int b = g - o;
            if (onRight) {
                Book.Rectangle(re - b, h - i, w - b, h - i - ph);
                clearColours();
                // Clears the strip outside the shifted sheet, where the sheet drawn before it may
                // reach further out.
                Book.Rectangle(w - b, h - i, w, h - i - ph);
            } else {
                Book.Rectangle(b, h - i, le + b, h - i - ph);
                clearColours();
                Book.Rectangle(0, h - i, b, h - i - ph);
            }
            sheetColours();
        }
        ShowBook();
        // One pixel outside the edges: no open crease falls there, so the next open book is drawn
        // afresh, and Press recognises the book as closed.
        FlipX = int16_t(onRight ? re + 1 : le - 1);
        layoutChanged_ = false;
        return;
    }

    const int l = book::ReadSheets(t, Pozic, FileSize);
    const int r = t - l;
    if (FlipX == le + l && !layoutChanged_) return; // the crease would not move

    // Sheets are stacked from the bottom up, each one pixel higher and about 1.57 pixels shorter
    // on its outer side, so later ones must be drawn over earlier ones.
    for (int i = 0; i <= l; ++i)
        Book.Rectangle(int(1.5708 * i), h - i, le, h - i - ph);
    for (int i = 0; i <= r; ++i)
        Book.Rectangle(int(w - 1.5708 * i), h - i, re, h - i - ph);
    Book.Rectangle(le, h - sh, re, h);

    // The top sheets bend into the spine...
    Book.Pie(le - l, h - sh - l, le + l, h - sh + l, w, h - sh, le, 0);
    Book.Pie(re - r, h - sh - r, re + r, h - sh + r, re, 0, 0, h - sh);
    // ...and so do the lowest ones.
    Book.BrushColor = EdgeColor;
    Book.Pie(le - l, h - l, le + l, h + l, w, h, le, 0);
    Book.Pie(re - r, h - r, re + r, h + r, re, 0, 0, h);

    // Wipe the outlines where the stacks meet the bends.
    Book.PenColor = FaceColor;
    auto line = [&](int x1, int y1, int x2, int y2) {
        Book.MoveTo(x1, y1);
        Book.LineTo(x2, y2);
    };
    line(le, h - l - 2, le, h - sh - l);
    line(le - 1, h - l - 2, le - 1, h - sh - l);
    line(re, h - r - 2, re, h - sh - r);
    line(re - 1, h - r - 2, re - 1, h - sh - r);
    line(re, h - sh, le, h - sh);
    line(re, h - sh - 1, le, h - sh - 1);

    Book.PenColor = EdgeColor;
    // Compared with le + l at the next call, which skips the drawing while the place stays within
    // the same sheet.
    FlipX = int16_t(le + l);
    line(FlipX, h, FlipX, h - sh - 2);
    line(FlipX - 1, h, FlipX - 1, h - sh - 2);
    ShowBook();
    layoutChanged_ = false;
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
