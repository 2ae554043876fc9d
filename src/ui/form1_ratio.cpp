// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's pictures on a screen at a device pixel ratio other than 1 (150 %, 200 %):
// each is drawn again at that ratio from its own shapes instead of being scaled, so edges and
// figures stay as fine as the screen. At a ratio of 1 nothing here is used.
#include <cmath>

#include "pace/pictures.h"
#include "ui/form1.h"
#include "ui/target_picture.h"

namespace {

// A target picture's black is its transparent colour.
QImage BlackLeftOut(QImage picture, qreal ratio) {
    picture = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            if ((line[x] & 0xFFFFFFu) == 0) line[x] = 0;
    }
    picture.setDevicePixelRatio(ratio);
    return picture;
}

} // namespace

void TForm1::DrawPicturesAtScreenRatio() {
    SpeedButton1_Open->SetGlyph(MakeOpenGlyph(), [](qreal ratio) { return DrawOpenGlyph(ratio); });
    Image2_Metranom->DrawAtRatio = [this](qreal ratio) -> QImage {
        const pace::Dial& dial = Session.Dial();
        if (dial.ShownFrame < 0) return {};
        return SharpDial.Frame(dial.ShownFrame, dial.DialFrames.Rate(), ratio);
    };
    Image1->DrawAtRatio = [this](qreal ratio) { return TargetAtRatio(ratio); };
    BukPozic->DrawAtRatio = [this](qreal ratio) { return Session.BukPozic().PictureAt(ratio); };
}

QImage TForm1::StartGlyphAtRatio(int imageIndex, qreal ratio) {
    return DrawStartGlyph(imageIndex == 0, ratio);
}

QImage TForm1::TargetAtRatio(qreal ratio) const {
    const settings::Settings& cfg = Session.Cfg();
    const int side = Image1->width();
    if (cfg.FileMishen.isEmpty())
        return DrawBuiltInTarget(side, ratio, cfg.MishenObod, cfg.MishenCentr);
    // The chosen picture, read again at the screen's resolution; vector pictures are drawn at it.
    const auto picture = LoadTargetPicture(cfg.FileMishen, int(std::ceil(side * ratio)));
    if (!picture) return {};
    return BlackLeftOut(*picture, ratio);
}
