// The beat engine: the start/stop command and the beat that moves the target between the ends
// of the lines, advances the text and keeps the reading figures. Composing and drawing the text
// belong to the text engine, the pendulum and the smooth scroll to the dial.
#include "pace/beat.h"

#include <QPainter>

#include <algorithm>

#include "app/form1.h"
#include "app/ui_text.h"
#include "app/unit.h"
#include "platform/clock.h"
#include "progress/buk_pozic.h"
#include "text/ried_file_char.h"

namespace pace {

int BeatsPerMinute(int interval) {
    return 60000 / std::max(1, interval);
}

int IntervalForRate(int beatsPerMinute) {
    return std::max(1, 60000 / std::max(1, beatsPerMinute));
}

uint32_t NextSpeedAverage(uint32_t average, int32_t perLine, int interval) {
    // Nothing on the line (composed past the end of the file): the average stays, rather than
    // taking a line rate wrapped around from -1.
    if (perLine < 0) return average;
    const uint32_t i = uint32_t(std::max(1, interval));
    return (uint32_t(perLine) * 30000u / i + 19u * average) / 20u;
}

} // namespace pace

namespace {

// The strip surface shows the merged page shifted up by the smooth-scroll offset.
void PaintStrip(const TForm1& form, QPainter& p) {
    if (!OverlayBitmap || OverlayBitmap->Empty()) return;
    const QImage& img = OverlayBitmap->Image();
    const int h = std::min(form.FieldImageHeight, img.height() - form.ScrollOffset);
    if (h <= 0) return;
    p.drawImage(QPoint(0, 0), img, QRect(0, form.ScrollOffset, img.width(), h));
}

} // namespace

void TForm1::N5Click() {
    if (!Running) {
        Running = true;
        // The rate lives only in the interval; a period of 0 would never beat.
        if (Timer1_metranom.Interval() < 1) Timer1_metranom.SetInterval(1);
        PrimeCarriedWord();
        if (Regim_skrol == 1) {
            Image3_Pole->hide();
            ScrollOffset = 0;
            ScrollSurface->CustomPaint = [this](QPainter& p) { PaintStrip(*this, p); };
            ScrollSurface->setGeometry(0, 0, FieldImageWidth, FieldImageHeight);
            ScrollSurface->show();
        }
        NextScreen();
        if (!Running) return; // stopped from inside the first screen
        Timer4_Metranom_Ris.SetEnabled(true);
        N5->setText(UiText->MenuStop);
        if (Regim_skrol != 1) Image1->show();
        SetStartGlyph(0);
        return;
    }

    Running = false;
    Timer1_metranom.SetEnabled(false);
    N5->setText(UiText->MenuStart);
    Image1->hide();
    Timer4_Metranom_Ris.SetEnabled(false);
    // The composed screen has read ahead; the next start reads on from the first unread word.
    if (RiedFile && RiedFile->IsOpen()) {
        if (FilePozic > 0)
            RiedFile->SeekChar(FilePozic - 1);
        else
            RiedFile->Rewind();
    }
    ShowDialFrame(50);
    SetStartGlyph(1);
    ScrollSurface->hide();
    Image3_Pole->show();
}

void TForm1::Timer1_metranomTimer() {
    if (Saund && MediaPlayer1) MediaPlayer1->Play();
    BeatOdd = !BeatOdd;
    const int w = Image1->width() / 2;

    if (Regim_skrol != 1) {
        if (BeatOdd) {
            BeatClock = platform::NowMs();
            Image1->move(LineLeft - w, Image1->y() + LinePitch);
            // With no line on the screen a new screen would ask for the next at once, forever.
            if (CurLine >= LinesOnScreen && LinesOnScreen > 0) NextScreen();
            return;
        }
        if (CurLine >= LinesOnScreen) { // an empty field: nothing to read
            Image1->move(FieldImageWidth - w - Pole.PoleRait, Image1->y());
            return;
        }
        LineEndBeat(w);
        return;
    }

    if (BeatOdd) {
        BeatClock = platform::NowMs();
        Image1->move(LineLeft - w, ScrollTargetTop + LineHeight / 2 - w);
        const uint8_t s = ScrollNextLine;
        ComposeLine(s, ComposePozic);
        ComposePozic += LineTable[s].Chars + LineTable[s].Skipped;
        ScrollNextLine = uint8_t(s + 1);
        PageBitmap->Draw(0, -LinePitch, *PageBitmap);
        PageBitmap->Draw(0, ScrollInsertY, *LineBitmap);
        Image3_Pole->SetPicture(*PageBitmap);
        ScrollOffset = 0;
        Image3_Pole->move(Image3_Pole->x(), 0);
    } else {
        LineEndBeat(w);
    }
    MergeTarget();
    ScrollSurface->update();
}

void TForm1::LineEndBeat(int halfTarget) {
    Image1->move(FieldImageWidth - halfTarget - Pole.PoleRait, Image1->y());
    const TLineRecord r = LineTable[CurLine];
    FilePozic += int32_t(r.Chars + r.Skipped);
    FollowShrunkenFile();
    if (FilePozic > FileSize) FilePozic = FileSize; // lines read before the file was cut short
    if (BukPozic) BukPozic->SetPozic(FilePozic);
    FileWWord += r.WordCount - 1;
    if (FilePozic >= FileSize && Running) N5Click();
    ShowProgress();
    const int interval = Timer1_metranom.Interval();
    SpeedWords = pace::NextSpeedAverage(SpeedWords, r.WordCount - 1, interval);
    SpeedLetters = pace::NextSpeedAverage(SpeedLetters, r.Letters - 1, interval);
    ShowSpeed();
    CurLine = uint8_t(CurLine + 1);
}
