// The page flow: composes whole screens off-screen and shows them in one assignment, lays out the
// scrolling strip the beat engine moves, and readies the composer at a new place. The beats
// themselves are the beat engine's.
#include <QImage>

#include <algorithm>

#include "app/form1.h"
#include "app/unit.h"
#include "progress/buk_pozic.h"
#include "text/ried_file_char.h"

void TForm1::NextScreen() {
    Timer1_metranom.SetEnabled(false);
    // The field shows the page's pixels, so writing them would copy them first: start from
    // fresh ones. Each line covers its whole band, so only the rest needs the background.
    const int width = PageBitmap->Width();
    const int height = PageBitmap->Height();
    if (!PageBitmap->Empty()) PageBitmap->Image() = QImage(width, height, QImage::Format_RGB32);
    PageBitmap->BrushColor = Color;
    const bool bandsCovered = LineBitmap->Width() == width && LineBitmap->Height() == LinePitch;
    const int linesEnd =
        bandsCovered ? FirstLineTop + std::max(0, LinesOnScreen) * LinePitch : FirstLineTop;
    PageBitmap->FillRect(0, 0, width, std::min(FirstLineTop, height));
    PageBitmap->FillRect(0, std::max(0, linesEnd), width, height);

    ComposePozic = FilePozic;
    int y = FirstLineTop;
    for (int i = 0; i < LinesOnScreen; ++i) {
        const uint8_t slot = uint8_t(i);
        ComposeLine(slot, ComposePozic);
        PageBitmap->Draw(0, y, *LineBitmap);
        y += LinePitch;
        ComposePozic += LineTable[slot].Chars + LineTable[slot].Skipped;
    }

    Image1->move(Image1->x(), Font.Height / 2 + FirstLineTop - Image1->height() / 2);
    CurLine = 0;
    BeatOdd = false;

    if (Regim_skrol == 1) {
        // Two blank pitches above the lines: the first beat moves the strip up by one, which
        // puts line 0 on the reading row.
        ScrollTargetTop = FirstLineTop + LinePitch;
        PageBitmap->Draw(0, 2 * LinePitch, *PageBitmap);
        PageBitmap->FillRect(0, 0, PageBitmap->Width(), 2 * LinePitch);
        PageBitmap->FillRect(0, 0, 2, PageBitmap->Height());
        ScrollNextLine = uint8_t(LinesOnScreen);
        ScrollInsertY = FirstLineTop + (LinesOnScreen + 1) * LinePitch;
    }

    Image3_Pole->SetPicture(*PageBitmap);
    Timer1_metranomTimer();
    Timer1_metranom.SetEnabled(true);
}

void TForm1::PrimeCarriedWord() {
    // With room for nothing, the line ends as soon as the first word is stored; that word is
    // carried, and the old carried word goes into a line nobody shows.
    const int saved = UsableWidth;
    UsableWidth = 1;
    ComposeLine(0, FilePozic);
    UsableWidth = saved;
}

void TForm1::SkipToWordBoundary() {
    if (FilePozic == 0) return;
    for (;;) {
        // Checked before reading, so nothing past the end is taken.
        if (FilePozic >= FileSize) {
            FilePozic = FileSize;
            return;
        }
        const uint8_t b = RiedFile->ReadChar();
        FilePozic += 1;
        if (BukPozic) BukPozic->SetPozic(BukPozic->Pozic + 1);
        if (b == 10 || b == 13 || b == 32) return;
    }
}
