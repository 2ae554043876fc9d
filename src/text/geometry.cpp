#include "text/geometry.h"

#include <QFontMetrics>

#include <algorithm>

#include "app/form1.h"
#include "app/unit.h"
#include "progress/buk_pozic.h"

const QString GeometrySample = QStringLiteral(
    "Утром над рекой стоял густой туман, и старый паромщик долго смотрел на воду, прежде чем "
    "оттолкнуть лодку от берега. Он знал каждую мель и каждый камень, но всё равно не спешил: "
    "река, говорил он, любит тех, кто слушает её молча и не торопится на тот берег.");

namespace {

// A margin over half of the extent becomes a quarter of it; a negative one becomes 0.
void ClampMargin(int& margin, int extent, int poleHeight) {
    if (extent / 2 < margin && poleHeight > 14) margin = extent / 4;
    if (margin < 0) margin = 0;
}

} // namespace

void ClampPole(TPole& pole, int poleWidth, int poleHeight, int linesLimit) {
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
        const int room =
            poleHeight - (pole.PoleTop + pole.PoleBottom) + (scroll ? lineHeight : -lineHeight);
        l.LinesFit = std::max(0, room / l.LinePitch + 1);
    }
    l.LinesOnScreen = l.LinesFit < limit ? l.LinesFit : limit;
    l.FirstLineTop = pole.PoleTop + borderTop;
    if (l.LinesFit != l.LinesOnScreen && l.LinesOnScreen > 0) {
        if (!scroll) {
            l.FirstLineTop += (l.LinePitch * l.LinesFit / l.LinesOnScreen) / 2;
        } else {
            const int extra = (poleHeight - l.LinesOnScreen * l.LinePitch) / l.LinesOnScreen;
            if (extra > 0) l.LinePitch += extra;
        }
    }
    return l;
}

void TForm1::InitGeometry() {
    BorderLeft = 16;
    BorderTop = 8;
    // The line raster starts white; it must follow the window colour even before any change.
    ApplyFieldColours();
    ComputeGeometry(WordsT, LinesT, SimvolT);
}

void TForm1::ComputeGeometry(int wordsLimit, int linesLimit, int charsLimit) {
    FieldImageWidth = PoleWidth + BorderLeft;
    FieldImageHeight = PoleHeight + BorderTop;
    ClampPole(Pole, PoleWidth, PoleHeight, linesLimit);

    const QFontMetrics metrics(Font.ToQFont());
    SpaceWidth = metrics.horizontalAdvance(QStringLiteral(" "));
    CharsPerLine = CharsPerLineFor(PoleWidth, metrics.horizontalAdvance(GeometrySample));
    LineCharLimit = charsLimit;
    LineHeight = metrics.height();
    LineWordLimit = wordsLimit;

    const LineLayout l =
        LayOutLines(PoleHeight, Pole, BorderTop, LineHeight, Regim_skrol, linesLimit);
    LinePitch = l.LinePitch;
    LinesFit = l.LinesFit;
    LinesOnScreen = l.LinesOnScreen;
    FirstLineTop = l.FirstLineTop;

    LineLeft = BorderLeft + Pole.PoleLeft;
    UsableWidth = PoleWidth - Pole.PoleLeft - Pole.PoleRait;
    if (BukPozic) BukPozic->SetStep(LinesOnScreen * CharsPerLine);
    SizeRasters();
}

void TForm1::SizeRasters() {
    if (LineBitmap) {
        LineBitmap->SetSize(FieldImageWidth, LinePitch);
        LineBitmap->CanvasFont = Font;
    }
    Image3_Pole->setGeometry(0, 0, FieldImageWidth, FieldImageHeight);
    if (PageBitmap) {
        PageBitmap->SetSize(FieldImageWidth, 4 * LinePitch + FieldImageHeight);
        PageBitmap->BrushColor = Color;
        PageBitmap->PenColor = Color;
    }
}

void TForm1::ApplyFieldColours() {
    if (LineBitmap) {
        LineBitmap->BrushColor = Color;
        LineBitmap->PenColor = Color;
    }
    if (PageBitmap) PageBitmap->TransparentColor = Color;
    if (OverlayBitmap) {
        OverlayBitmap->BrushColor = Color;
        OverlayBitmap->PenColor = Color;
    }
}

void TForm1::FormResize() {
    if (FormWidth() == LastWidth && FormHeight() == LastHeight) return;
    if (FormHeight() < MinHeight) {
        SetFormHeight(MinHeight);
        SetClientHeight(MinHeight - FrameHeight);
    }
    if (FormWidth() < MinWidth) {
        SetFormWidth(MinWidth);
        SetClientWidth(MinWidth);
    }
    LastWidth = FormWidth();
    LastHeight = FormHeight();
    PoleWidth = Panel2_Metranom->x() - 16;
    PoleHeight = Panel1_Button->y();
    ComputeGeometry(WordsT, LinesT, SimvolT);
    if (FormWidth() > 430) StatusBar1->SetPanelWidth(1, FormWidth() - 330);
    if (Running) N5Click();
}
