// The composer: takes words from the open file, fills one line within the width and the two
// per-line limits, draws it aligned into LineBitmap and records what it consumed. Positions,
// Chars and Skipped are bytes; only measuring, drawing and the limits see characters.
#include <algorithm>

#include "platform/color.h"
#include "text/encoding.h"
#include "text/page_flow.h"
#include "text/ried_file_char.h"
#include "text/word_painter.h"

namespace {

// Space, CR and LF end a word; LF alone is how most files here end their lines.
inline bool IsSeparator(uint8_t b) {
    return b == 32 || b == 13 || b == 10;
}

// File position of the byte the reader returns next.
inline int64_t NextReadPosition(const TRiedFileChar& r) {
    return (r.BlockNo - 1) * TRiedFileChar::BlockSize + r.BufPos;
}

} // namespace

void PageFlow::ComposeLine(uint8_t slot, int64_t pos) {
    TLineRecord& rec = LineTable[slot];
    const int64_t startPos = pos;
    std::string w; // the word being read
    int n = 1;
    int64_t bytes = int64_t(Words[LastWord].size());
    int64_t chars = int64_t(CountCharacters(Words[LastWord], FileEncoding));
    rec.Skipped = 0;
    int width = WordWidths[LastWord];
    bool go = true;
    bool atEnd = false;
    // pos lags the reader by the carried word and its separator, so the end of the file is
    // judged by where the reader really stands: nothing past the end gets into a word.
    int64_t readerPos = NextReadPosition(RiedFile);

    if (!painter_) painter_ = std::make_shared<WordPainter>();
    const platform::Font& font = LineBitmap.CanvasFont;

    auto storeWord = [&] {
        LastWord = uint16_t(LastWord + 1);
        const int measured = painter_->Width(font, DecodeWord(w));
        WordWidths[LastWord] = uint16_t(std::clamp(measured, 0, 65535));
        Words[LastWord].swap(w);
        w.clear();
        const int candidate = width + SpaceWidth + WordWidths[LastWord];
        if (candidate < UsableWidth)
            width = candidate;
        else
            go = false; // carried to the next line
        n += 1;
    };

    // The limits are looked at between words only: a word that reaches a limit is read to its
    // end and carried whole. A line always takes at least one stored word, so its carried-in
    // word is shown even when that word alone reaches a limit.
    while (go && (n == 1 || !w.empty() || (chars < LineCharLimit && n < LineWordLimit))) {
        if (RiedFile.Size < FileSize) FollowShrunkenFile(); // cut short while being read
        if (pos >= FileSize || readerPos >= FileSize) {
            if (!w.empty()) {
                // The file's last word, with no separator after it: the end ends it, counting
                // as the separator would, so the position lands on the word when it is carried.
                storeWord();
                bytes += 1;
                chars += 1;
                continue;
            }
            go = false;
            atEnd = true;
            LastWord = uint16_t(LastWord + 1);
            n += 1;
            Words[LastWord].clear();
            WordWidths[LastWord] = 0;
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
            if (w.empty()) {
                rec.Skipped += 1;
            } else {
                storeWord();
                bytes += 1;
                chars += 1;
            }
        } else {
            w.push_back(char(b));
            bytes += 1;
            if (StartsCharacter(b, FileEncoding)) chars += 1;
        }
    }

    const std::string& carried = Words[LastWord];
    rec.WordCount = n;
    rec.Chars = int32_t(bytes - int64_t(carried.size()));
    rec.Letters = int32_t(chars - int64_t(CountCharacters(carried, FileEncoding)));
    // The last line moves the reading position onto the end of the file, whatever lag the
    // carried word left between the position and the reader.
    if (atEnd)
        rec.Skipped = int32_t(std::max<int64_t>(rec.Skipped, FileSize - startPos - rec.Chars));

    int x = LineLeft;
    int gap = SpaceWidth;
    bool widen = false;
    uint16_t widenFrom = 0;
    switch (Cfg.Ravnen_Status) {
    case settings::Alignment::Justify: {
        const int free = UsableWidth - width;
        int extra = 0;
        if (n > 2) {
            gap = free / (n - 2) + SpaceWidth;
            extra = free % (n - 2);
        } else {
            gap = free;
        }
        widen = true;
        widenFrom = uint16_t(LastWord - extra - 1);
        break;
    }
    case settings::Alignment::Centre:
        x = (UsableWidth - width) / 2 + LineLeft;
        break;
    case settings::Alignment::Right:
        x = UsableWidth - width + LineLeft;
        break;
    default:
        break;
    }

    // The words go onto the line's own background, so nothing is painted behind them.
    LineBitmap.Image().fill(platform::ToQColor(LineBitmap.BrushColor)); // the whole line
    painter_->Begin(LineBitmap, font);
    uint16_t k = uint16_t(LastWord - (n - 1));
    for (int i = 0; i < n - 1; ++i, k = uint16_t(k + 1)) {
        painter_->Draw(x, DecodeWord(Words[k]));
        Words[k].clear();
        if (widen && k == widenFrom) gap += 1;
        x += WordWidths[k] + gap;
    }
    painter_->End();
}
