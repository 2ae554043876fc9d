// SPDX-License-Identifier: GPL-3.0-or-later
// The composer: takes words from the open file, fills one line within the width and the two
// per-line limits, draws it aligned into LineBitmap and records what it consumed. Positions,
// Chars and Skipped are bytes; only measuring, drawing and the limits see characters.
#include <algorithm>

#include "text/encoding.h"
#include "text/page_flow.h"
#include "text/ried_file_char.h"
#include "text/word_painter.h"

namespace {

// Space, tab, CR, LF, vertical tab and form feed end a word; LF alone is how most files here
// end their lines.
inline bool IsSeparator(uint8_t b) {
    return b == 32 || b == 13 || b == 10 || b == 9 || b == 11 || b == 12;
}

// File position of the byte the reader returns next.
inline int64_t NextReadPosition(const TRiedFileChar& r) {
    return (r.BlockNo - 1) * TRiedFileChar::BlockSize + r.BufPos;
}

} // namespace

void PageFlow::UnreadBytes(int64_t& readerPos, int64_t count) {
    if (count <= 0) return;
    readerPos -= count;
    if (readerPos <= 0)
        RiedFile.Rewind();
    else
        RiedFile.SeekChar(readerPos - 1);
}

size_t PageFlow::BreakAtLineWidth(const std::string& word, int& headWidth) {
    const platform::Font& font = LineBitmap.CanvasFont;
    // Character starts after the first character: the places the word may be cut.
    std::vector<size_t> cuts;
    for (size_t i = 1; i < word.size(); ++i)
        if (StartsCharacter(uint8_t(word[i]), FileEncoding)) cuts.push_back(i);
    cuts.push_back(word.size());
    // The longest head that fits; at least one character, so the reading always moves on.
    size_t lo = 0, hi = cuts.size() - 1;
    headWidth = painter_->Width(font, DecodeWord(word.substr(0, cuts[0])));
    while (lo < hi) {
        const size_t mid = (lo + hi + 1) / 2;
        const int w = painter_->Width(font, DecodeWord(word.substr(0, cuts[mid])));
        if (w <= g_.UsableWidth) {
            lo = mid;
            headWidth = w;
        } else {
            hi = mid - 1;
        }
    }
    return cuts[lo];
}

void PageFlow::ComposeLine(uint8_t slot, int64_t pos) {
    MakeWordRing();
    TLineRecord& rec = LineTable[slot];
    const int64_t startPos = pos;
    std::string w; // the word being read
    int64_t wStart = 0;
    bool wordStartsParagraph = false;
    int n = 1;
    const bool carriedInEmpty = Words[LastWord].empty();
    // A separator ended the carried-in word on the line before; the line's span runs from the
    // start of its first word to the start of the word it carries on.
    const int carriedInSeparator = WordSeparated[LastWord] ? 1 : 0;
    int64_t bytes = int64_t(Words[LastWord].size());
    int64_t chars = int64_t(CountCharacters(Words[LastWord], FileEncoding));
    rec.Skipped = 0;
    rec.ParagraphEnd = false;
    int width = WordWidths[LastWord];
    bool go = true;
    bool atEnd = false;
    // pos lags the reader by the carried word and its separator, so the end of the file is
    // judged by where the reader really stands: nothing past the end gets into a word.
    int64_t readerPos = NextReadPosition(RiedFile);

    if (!painter_) {
        painter_ = std::make_shared<WordPainter>();
        painter_->SetCacheLimit(wordCacheBytes_);
        painter_->SetOwnGlyphs(ownGlyphs_);
    }
    const platform::Font& font = LineBitmap.CanvasFont;

    // separatorRead: the byte that ended the word has been read (and counted in no word);
    // separated: the word ended (by a separator or the end), it is not a piece of a longer one.
    // The words stored on this line, decoded once for measuring and drawing.
    lineTexts_.clear();
    auto storeWord = [&](bool separatorRead, bool separated) {
        QString text = DecodeWord(w);
        int measured = painter_->Width(font, text);
        if (measured > g_.UsableWidth && g_.UsableWidth > 0 && !w.empty()) {
            // Too wide even for an empty line: the head that fits is stored, the rest is read
            // again as the next piece.
            const size_t head = BreakAtLineWidth(w, measured);
            if (head < w.size()) {
                const std::string rest = w.substr(head);
                const int64_t back = int64_t(rest.size()) + (separatorRead ? 1 : 0);
                bytes -= int64_t(rest.size());
                chars -= int64_t(CountCharacters(rest, FileEncoding));
                pos -= back;
                UnreadBytes(readerPos, back);
                w.resize(head);
                text = DecodeWord(w);
                separated = false;
                lineEnds_ = 0;
                afterCr_ = false;
            }
        }
        const bool joins = !WordSeparated[LastWord];
        LastWord = uint16_t(LastWord + 1);
        WordWidths[LastWord] = uint16_t(std::clamp(measured, 0, 65535));
        WordSeparated[LastWord] = separated && separatorRead ? 1 : 0;
        wordStarts_[LastWord] = wStart;
        Words[LastWord].swap(w);
        w.clear();
        lineTexts_.push_back(std::move(text));
        const int candidate = width + (joins ? 0 : g_.SpaceWidth) + WordWidths[LastWord];
        // NOLINTNEXTLINE(bugprone-branch-clone): three reasons to end the line, kept apart
        if (primeOnly_) {
            go = false;
        } else if (wordStartsParagraph) {
            go = false; // a new paragraph starts the next line
            rec.ParagraphEnd = true;
        } else if (candidate < g_.UsableWidth) {
            width = candidate;
        } else {
            go = false; // carried to the next line
        }
        wordStartsParagraph = false;
        n += 1;
        if (separated && separatorRead) {
            bytes += 1;
            chars += 1;
        }
    };

    // The limits are looked at between words only: a word that reaches a limit is read to its
    // end and carried whole. A line always takes at least one stored word, so its carried-in
    // word is shown even when that word alone reaches a limit.
    while (go && (n == 1 || !w.empty() || (chars < g_.LineCharLimit && n < g_.LineWordLimit))) {
        if (RiedFile.Size < FileSize) FollowShrunkenFile(); // cut short while being read
        if (pos >= FileSize || readerPos >= FileSize) {
            if (!w.empty()) {
                // The file's last word, with no separator after it: the end ends it.
                storeWord(false, true);
                continue;
            }
            go = false;
            atEnd = true;
            LastWord = uint16_t(LastWord + 1);
            n += 1;
            Words[LastWord].clear();
            WordWidths[LastWord] = 0;
            WordSeparated[LastWord] = 0;
            break;
        }
        const uint8_t b = RiedFile.ReadChar();
        pos += 1;
        readerPos += 1;
        // After the last byte of a file of whole blocks the reader starts over at its beginning;
        // park it past the end instead, so the next line sees the end too.
        if (readerPos == FileSize && NextReadPosition(RiedFile) != FileSize)
            RiedFile.SeekChar(FileSize);
        if (IsSeparator(b)) {
            // CR LF is one line end; blanks between line ends keep them one empty line.
            if (b == 10 ? !afterCr_ : b == 13) lineEnds_ += 1;
            afterCr_ = b == 13;
            if (w.empty()) {
                rec.Skipped += 1;
            } else {
                storeWord(true, true);
            }
        } else {
            if (w.size() >= size_t(MaxPieceBytes) &&
                (StartsCharacter(b, FileEncoding) || w.size() >= size_t(MaxPieceBytes) + 4)) {
                // A word with no end in sight: this piece ends here, the byte starts the next.
                pos -= 1;
                UnreadBytes(readerPos, 1);
                storeWord(false, false);
                continue;
            }
            if (w.empty()) {
                // One empty line parts paragraphs, two set a converted book's heading apart.
                const int breakAt = Cfg.NewLineParagraph ? 2 : MarkedHeadings ? 3 : 0;
                wordStartsParagraph = breakAt > 0 && lineEnds_ >= breakAt;
                lineEnds_ = 0;
                wStart = readerPos - 1;
            }
            afterCr_ = false;
            w.push_back(char(b));
            bytes += 1;
            if (StartsCharacter(b, FileEncoding)) chars += 1;
        }
    }

    const std::string& carried = Words[LastWord];
    const int carriedOutSeparator = WordSeparated[LastWord] ? 1 : 0;
    // A line with no characters (past the end) holds no word.
    rec.WordCount = carriedInEmpty ? n - 1 : n;
    rec.Chars = int32_t(bytes - int64_t(carried.size()) - carriedOutSeparator + carriedInSeparator);
    rec.Letters = int32_t(chars - int64_t(CountCharacters(carried, FileEncoding)) -
                          carriedOutSeparator + carriedInSeparator);
    // The last line moves the reading position onto the end of the file, whatever lag the
    // carried word left between the position and the reader.
    if (atEnd) {
        rec.Skipped = int32_t(std::max<int64_t>(rec.Skipped, FileSize - startPos - rec.Chars));
        if (Cfg.NewLineParagraph) rec.ParagraphEnd = true;
    }

    // Gaps stand between words, not between the pieces of one word.
    const uint16_t first = uint16_t(LastWord - (n - 1));
    int gaps = 0;
    for (int i = 1; i < n - 1; ++i)
        if (WordSeparated[uint16_t(first + i - 1)]) gaps += 1;

    int x = g_.LineLeft;
    int gap = g_.SpaceWidth;
    int widenFrom = gaps; // gaps from this one on are a pixel wider
    switch (Cfg.Ravnen_Status) {
    case settings::Alignment::Justify: {
        if (rec.ParagraphEnd) break; // a paragraph's last line keeps its spaces
        const int free = g_.UsableWidth - width;
        if (gaps > 0) {
            gap = free / gaps + g_.SpaceWidth;
            widenFrom = gaps - free % gaps;
        } else {
            gap = free;
        }
        break;
    }
    case settings::Alignment::Centre:
        x = (g_.UsableWidth - width) / 2 + g_.LineLeft;
        break;
    case settings::Alignment::Right:
        x = g_.UsableWidth - width + g_.LineLeft;
        break;
    default:
        break;
    }

    // The words go onto the line's own background, so nothing is painted behind them.
    if (lineStale_)
        painter_->BeginOnFill(LineBitmap, font, LineBitmap.BrushColor, *lineStale_);
    else
        painter_->BeginOnFill(LineBitmap, font, LineBitmap.BrushColor); // the whole line
    lineStale_.reset();
    uint16_t k = first;
    int gapNo = 0;
    // A line composed only to carry its word on is shown nowhere.
    QString said;
    lineMarks_.clear();
    for (int i = 0; i < n - 1; ++i, k = uint16_t(k + 1)) {
        // The carried-in word was stored on the line before.
        const QString word = i == 0 ? DecodeWord(Words[k]) : lineTexts_[size_t(i - 1)];
        const int64_t start = wordStarts_[k];
        if (start < markEnd_ && start + int64_t(Words[k].size()) > markStart_ && !primeOnly_)
            lineMarks_.push_back({x, WordWidths[k], WordSeparated[k] != 0, word});
        else
            painter_->Draw(x, word);
        said += word;
        Words[k].clear();
        x += WordWidths[k];
        if (WordSeparated[k]) {
            x += gap + (gapNo >= widenFrom ? 1 : 0);
            gapNo += 1;
            if (i < n - 2) said += QLatin1Char(' ');
        }
    }
    if (!primeOnly_) lineWords_[slot] = std::move(said);
    painter_->End();
    lineMarked_ = !lineMarks_.empty();
    if (lineMarked_) DrawMarks();
}

void PageFlow::DrawMarks() {
    // A box of the text's colour under each marked word, running on over the space to a marked
    // word after it, and the word in the ground's colour on it.
    const int ground = LineBitmap.BrushColor;
    platform::Font font = LineBitmap.CanvasFont;
    LineBitmap.BrushColor = font.Color;
    const int pad = std::max(1, g_.SpaceWidth / 4);
    const int bottom = std::min(LineBitmap.Height(), std::max(1, g_.LineHeight));
    for (size_t i = 0; i < lineMarks_.size(); ++i) {
        const MarkedWord& m = lineMarks_[i];
        int right = m.x + m.width + pad;
        if (m.gapAfter && i + 1 < lineMarks_.size()) right = lineMarks_[i + 1].x - pad;
        LineBitmap.FillRect(std::max(0, m.x - pad), 0, right, bottom);
        markedWords_ << m.text;
    }
    LineBitmap.BrushColor = ground;
    font.Color = ground;
    if (!markPainter_) {
        markPainter_ = std::make_unique<WordPainter>();
        markPainter_->SetCacheLimit(0); // a few words now and then
        markPainter_->SetOwnGlyphs(ownGlyphs_);
    }
    markPainter_->Begin(LineBitmap, font);
    for (const MarkedWord& m : lineMarks_)
        markPainter_->Draw(m.x, m.text);
    markPainter_->End();
}
