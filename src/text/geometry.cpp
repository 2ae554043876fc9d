// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/geometry.h"

#include <QFontMetrics>

#include <algorithm>

#include "settings/settings.h"
#include "text/page_flow.h"

const QString GeometrySample = QStringLiteral(
    "Утром над рекой стоял густой туман, и старый паромщик долго смотрел на воду, прежде чем "
    "оттолкнуть лодку от берега. Он знал каждую мель и каждый камень, но всё равно не спешил: "
    "река, говорил он, любит тех, кто слушает её молча и не торопится на тот берег.");

namespace {

// A margin over half of the extent becomes a quarter of it; a negative one becomes 0.
void ClampMargin(int& margin, int extent, int poleHeight) {
    // At extent 100 a margin of 60 becomes 25, while 50 stays. With poleHeight 14 or less only the
    // negative check applies, to the side margins too.
    if (extent / 2 < margin && poleHeight > 14) margin = extent / 4;
    if (margin < 0) margin = 0;
}

} // namespace

void ClampPole(TPole& pole, int poleWidth, int poleHeight, int linesLimit) {
    // Height 600, interval 250 and limit 20 give 600 / 20 = 30. EffectiveLinesLimit keeps the
    // divisor at 1 or more.
    if (poleHeight / 3 < pole.interval && poleHeight > 14)
        pole.interval = poleHeight / EffectiveLinesLimit(linesLimit);
    if (pole.interval < 0) pole.interval = 0;
    ClampMargin(pole.PoleBottom, poleHeight, poleHeight);
    ClampMargin(pole.PoleTop, poleHeight, poleHeight);
    ClampMargin(pole.PoleLeft, poleWidth, poleHeight);
    ClampMargin(pole.PoleRait, poleWidth, poleHeight);
}

int CharsPerLineFor(int poleWidth, int sampleWidth) {
    if (sampleWidth <= 0) return 0;
    // The product is formed in 64 bits so that it cannot overflow int: 800 * 255 / 2000 = 102.
    return int(int64_t(poleWidth) * GeometrySampleLength / sampleWidth);
}

LineLayout LayOutLines(int poleHeight, const TPole& pole, int borderTop, int lineHeight,
                       int regimSkrol, int linesLimit) {
    const bool scroll = regimSkrol == 1;
    const int limit =
        std::min(EffectiveLinesLimit(linesLimit), scroll ? MaxLinesScroll : MaxLinesPage);
    LineLayout l;
    l.LinePitch = lineHeight + pole.interval;
    if (l.LinePitch > 0) {
        // The last line needs its height but no interval after it, hence the + 1 below. Height
        // 600, no margins, line height 20 and pitch 30 give 580 / 30 + 1 = 20 lines on a page, 620
        // / 30 + 1 = 21 when scrolling.
        const int room =
            poleHeight - (pole.PoleTop + pole.PoleBottom) + (scroll ? lineHeight : -lineHeight);
        l.LinesFit = std::max(0, room / l.LinePitch + 1);
    }
    l.LinesOnScreen = l.LinesFit < limit ? l.LinesFit : limit;
    l.FirstLineTop = pole.PoleTop + borderTop;
    if (l.LinesFit != l.LinesOnScreen && l.LinesOnScreen > 0) {
        if (!scroll) {
            // With pitch 30, 20 lines fitting and 10 shown, the page moves down by 30 * 20 / 10 /
            // 2 = 30.
            l.FirstLineTop += (l.LinePitch * l.LinesFit / l.LinesOnScreen) / 2;
        } else {
            const int extra = (poleHeight - l.LinesOnScreen * l.LinePitch) / l.LinesOnScreen;
            if (extra > 0) l.LinePitch += extra;
        }
    }
    return l;
}

void PageFlow::InitGeometry() {
    g_.BorderLeft = 16;
    g_.BorderTop = 8;
    // The line raster starts white; it must follow the window colour even before any change.
    ApplyFieldColours();
    ComputeGeometry();
}

void PageFlow::ComputeGeometry() {
    ComputeGeometry(Cfg.WordsT, Cfg.LinesT, Cfg.SimvolT);
}

void PageFlow::ComputeGeometry(int wordsLimit, int linesLimit, int charsLimit) {
    g_.FieldImageWidth = g_.PoleWidth + g_.BorderLeft;
    g_.FieldImageHeight = g_.PoleHeight + g_.BorderTop;
    ClampPole(Cfg.Pole, g_.PoleWidth, g_.PoleHeight, linesLimit);

    const QFontMetrics metrics(Cfg.Font.ToQFont());
    g_.SpaceWidth = metrics.horizontalAdvance(QStringLiteral(" "));
    g_.CharsPerLine = CharsPerLineFor(g_.PoleWidth, metrics.horizontalAdvance(GeometrySample));
    g_.LineCharLimit = charsLimit;
    g_.LineHeight = metrics.height();
    g_.LineWordLimit = wordsLimit;

    const LineLayout l = LayOutLines(g_.PoleHeight, Cfg.Pole, g_.BorderTop, g_.LineHeight,
                                     int(Cfg.Regim_skrol), linesLimit);
    g_.LinePitch = l.LinePitch;
    g_.LinesFit = l.LinesFit;
    g_.LinesOnScreen = l.LinesOnScreen;
    g_.FirstLineTop = l.FirstLineTop;

    g_.LineLeft = g_.BorderLeft + Cfg.Pole.PoleLeft;
    g_.UsableWidth = g_.PoleWidth - Cfg.Pole.PoleLeft - Cfg.Pole.PoleRait;
    SizeRasters();
}

void PageFlow::SizeRasters() {
    LineBitmap.SetSize(g_.FieldImageWidth, g_.LinePitch);
    LineBitmap.CanvasFont = Cfg.Font;
    PageBitmap.SetSize(g_.FieldImageWidth, 4 * g_.LinePitch + g_.FieldImageHeight);
    PageBitmap.BrushColor = Cfg.FonColor;
    PageBitmap.PenColor = Cfg.FonColor;
}

void PageFlow::ApplyFieldColours() {
    LineBitmap.BrushColor = Cfg.FonColor;
    LineBitmap.PenColor = Cfg.FonColor;
    PageBitmap.TransparentColor = Cfg.FonColor;
    OverlayBitmap.BrushColor = Cfg.FonColor;
    OverlayBitmap.PenColor = Cfg.FonColor;
}

void PageFlow::SetFieldSize(int width, int height) {
    g_.PoleWidth = width;
    g_.PoleHeight = height;
}
