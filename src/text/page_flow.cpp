// SPDX-License-Identifier: GPL-3.0-or-later
// The page flow: composes whole screens off-screen, lays out the scrolling strip the beat moves,
// and readies the composer at a new place.
#include <QImage>
#include <QStringList>

#include <algorithm>
#include <utility>

#include "text/page_flow.h"

#include "text/encoding.h"

#include "text/word_painter.h"

PageFlow::PageFlow(settings::Settings& cfg)
    : Cfg(cfg), wordCacheBytes_(WordPainter::DefaultCacheBytes) {}

void PageFlow::MakeWordRing() {
    if (!Words.empty()) return;
    Words.assign(65536, std::string());
    WordWidths.assign(65536, 0);
    WordSeparated.assign(65536, 0);
    wordStarts_.assign(65536, 0);
}

void PageFlow::SetMark(int64_t start, int64_t end) {
    markStart_ = start;
    markEnd_ = std::max(start, end);
}

PageFlow::~PageFlow() {
    CloseTextFile();
}

void PageFlow::ComposeScreen() {
    // A file cut short since the last screen shows nothing of what is gone, not even the word
    // carried from the screen before.
    FollowCut(FilePozic);
    // The field shows the page's pixels, so writing them would copy them first: the page shown
    // before it is taken when nobody shows that any more, else fresh pixels. Each line covers its
    // whole band, so only the rest needs the background.
    const int width = PageBitmap.Width();
    const int height = PageBitmap.Height();
    const int ground = Cfg.FonColor;
    const bool bandsCovered = LineBitmap.Width() == width && LineBitmap.Height() == g_.LinePitch;
    const bool scrolling = Cfg.Regim_skrol == settings::DisplayMode::Scroll;
    PageInk stale; // on a page taken again: where it is not the ground
    bool reused = false;
    if (!PageBitmap.Empty()) {
        QImage taken;
        taken.swap(sparePage_);
        PageInk takenInk = std::exchange(spareInk_, PageInk());
        // The shown page is kept for the screen after this one, unless it changed since.
        if (pageInk_.known && PageBitmap.Image().cacheKey() == pageInk_.key && !scrolling) {
            sparePage_ = PageBitmap.Image();
            spareInk_ = std::move(pageInk_);
        }
        reused = bandsCovered && !scrolling && takenInk.known && taken.isDetached() &&
                 taken.cacheKey() == takenInk.key && takenInk.ground == ground &&
                 taken.size() == PageBitmap.Image().size() &&
                 taken.format() == QImage::Format_RGB32;
        if (reused) {
            PageBitmap.Image() = std::move(taken);
            stale = std::move(takenInk);
        } else {
            PageBitmap.Image() = QImage(width, height, QImage::Format_RGB32);
        }
    }
    pageInk_ = PageInk();
    markedWords_.clear();
    PageBitmap.BrushColor = ground;
    const int linesEnd = bandsCovered
                             ? g_.FirstLineTop + std::max(0, g_.LinesOnScreen) * g_.LinePitch
                             : g_.FirstLineTop;
    const QRect above(0, 0, width, std::min(g_.FirstLineTop, height));
    const QRect below(0, std::max(0, linesEnd), width, std::max(0, height - linesEnd));
    if (reused) {
        for (const PageInk::Band& b : stale.bands) {
            if (b.top >= above.bottom() + 1 && b.bottom <= below.top()) continue;
            for (size_t k = b.first; k < b.end; ++k)
                for (const QRect& part : {stale.boxes[k] & above, stale.boxes[k] & below})
                    if (!part.isEmpty())
                        PageBitmap.FillRect(part.left(), part.top(), part.right() + 1,
                                            part.bottom() + 1);
        }
    } else {
        PageBitmap.FillRect(0, 0, width, above.height());
        PageBitmap.FillRect(0, below.top(), width, height);
    }

    ComposePozic = FilePozic;
    screenLines_ = std::clamp(g_.LinesOnScreen, 0, int(LineTable.size()));
    // A line whose band lies wholly on the page is composed right there, not copied to it:
    // the line raster borrows the band's pixels meanwhile.
    QImage& line = LineBitmap.Image();
    QImage own;
    own.swap(line);
    bool lastInPlace = false;
    size_t staleBand = 0; // the first band of the page taken again that may reach this line
    int y = g_.FirstLineTop;
    for (int i = 0; i < g_.LinesOnScreen; ++i) {
        const uint8_t slot = uint8_t(i);
        lastInPlace = bandsCovered && y >= 0 && y + g_.LinePitch <= height &&
                      PageBitmap.Image().format() == own.format();
        const QRect band(0, y, width, g_.LinePitch);
        if (lastInPlace) {
            line = QImage(PageBitmap.Image().scanLine(y), width, g_.LinePitch,
                          PageBitmap.Image().bytesPerLine(), own.format());
            if (reused && LineBitmap.BrushColor == ground) {
                // Only what the page held there before needs the ground.
                lineStale_.emplace();
                while (staleBand < stale.bands.size() && stale.bands[staleBand].bottom <= y)
                    staleBand += 1;
                for (size_t b = staleBand;
                     b < stale.bands.size() && stale.bands[b].top < y + g_.LinePitch; ++b)
                    for (size_t k = stale.bands[b].first; k < stale.bands[b].end; ++k) {
                        const QRect r = stale.boxes[k] & band;
                        if (!r.isEmpty()) lineStale_->push_back(r.translated(0, -y));
                    }
            }
        } else {
            line = own;
        }
        ComposeLine(slot, ComposePozic);
        if (!lastInPlace) {
            own = line;
            PageBitmap.Draw(0, y, LineBitmap);
        }
        // A line on another ground than the page's is ink all over.
        const size_t first = pageInk_.boxes.size();
        if (lastInPlace && LineBitmap.BrushColor == ground && !lineMarked_) {
            for (const QRect& r : painter_->Touched())
                pageInk_.boxes.push_back(r.translated(0, y));
        } else {
            pageInk_.boxes.push_back(band & PageBitmap.Image().rect());
        }
        pageInk_.bands.push_back({y, y + g_.LinePitch, first, pageInk_.boxes.size()});
        y += g_.LinePitch;
        ComposePozic += LineTable[slot].Chars + LineTable[slot].Skipped;
    }
    // The line raster keeps its own pixels, holding the last line as before.
    if (lastInPlace) {
        own.detach();
        for (int r = 0; r < own.height(); ++r)
            std::copy_n(line.constScanLine(r), own.bytesPerLine(), own.scanLine(r));
    }
    line.swap(own);

    if (scrolling) {
        // Two blank pitches above the lines: the first beat moves the strip up by one, which
        // puts line 0 on the reading row.
        ScrollTargetTop = g_.FirstLineTop + g_.LinePitch;
        PageBitmap.Draw(0, 2 * g_.LinePitch, PageBitmap);
        PageBitmap.FillRect(0, 0, PageBitmap.Width(), 2 * g_.LinePitch);
        PageBitmap.FillRect(0, 0, 2, PageBitmap.Height());
        ScrollNextLine = uint8_t(g_.LinesOnScreen);
        ScrollInsertY = g_.FirstLineTop + (g_.LinesOnScreen + 1) * g_.LinePitch;
    }
    // A page that scrolls is moved about: what it holds where is not followed.
    if (!scrolling && bandsCovered && !PageBitmap.Empty()) {
        pageInk_.known = true;
        pageInk_.key = PageBitmap.Image().cacheKey();
        pageInk_.ground = ground;
    } else {
        pageInk_ = PageInk();
    }
}

void PageFlow::ClearPage() {
    pageInk_ = PageInk();
    screenLines_ = 0;
    if (PageBitmap.Empty()) return;
    PageBitmap.Image() = QImage(PageBitmap.Width(), PageBitmap.Height(), QImage::Format_RGB32);
    PageBitmap.BrushColor = Cfg.FonColor;
    PageBitmap.FillRect(0, 0, PageBitmap.Width(), PageBitmap.Height());
}

void PageFlow::ScrollLine() {
    // The strip never composes a whole screen, so each line looks for a cut.
    FollowCut(ComposePozic);
    const uint8_t s = ScrollNextLine;
    ComposeLine(s, ComposePozic);
    ComposePozic += LineTable[s].Chars + LineTable[s].Skipped;
    ScrollNextLine = uint8_t(s + 1);
    PageBitmap.Draw(0, -g_.LinePitch, PageBitmap);
    PageBitmap.Draw(0, ScrollInsertY, LineBitmap);
}

QString PageFlow::ScreenText() const {
    // The strip shows the lines composed last; a page, the lines from the top.
    const bool scrolling = Cfg.Regim_skrol == settings::DisplayMode::Scroll;
    const int first = scrolling ? ScrollNextLine - screenLines_ : 0;
    QStringList lines;
    for (int i = 0; i < screenLines_; ++i)
        lines << lineWords_[uint8_t(first + i)];
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}

void PageFlow::PrimeCarriedWord() {
    // The line ends as soon as the first word is stored; that word is carried, and the old
    // carried word goes into a line nobody shows. Nothing read before the place counts.
    primeOnly_ = true;
    lineEnds_ = 0;
    afterCr_ = false;
    ComposeLine(0, FilePozic);
    primeOnly_ = false;
}

int64_t PageFlow::SkipToWordBoundary() {
    if (FilePozic == 0) return 0;
    int64_t passed = 0;
    for (;;) {
        // Checked before reading, so nothing past the end is taken.
        if (FilePozic >= FileSize) {
            FilePozic = FileSize;
            return passed;
        }
        const uint8_t b = RiedFile.ReadChar();
        // Inside a word with no end in sight, a piece's length on is far enough.
        if (passed >= MaxPieceBytes && StartsCharacter(b, FileEncoding)) {
            PositionReader(FilePozic);
            return passed;
        }
        FilePozic += 1;
        passed += 1;
        if (b == 10 || b == 13 || b == 32 || b == 9 || b == 11 || b == 12) return passed;
    }
}

void PageFlow::SetWordCacheLimit(size_t bytes) {
    wordCacheBytes_ = bytes;
    if (painter_) painter_->SetCacheLimit(bytes);
}

void PageFlow::SetOwnGlyphs(bool on) {
    ownGlyphs_ = on;
    if (painter_) painter_->SetOwnGlyphs(on);
    if (markPainter_) markPainter_->SetOwnGlyphs(on);
}

size_t PageFlow::WordCacheBytes() const {
    return painter_ ? painter_->CacheBytes() : 0;
}
