// SPDX-License-Identifier: GPL-3.0-or-later
// The composer over arbitrary bytes with arbitrary limits, field sizes, margins, fonts and
// alignments, driven line by line as the page flow drives it. Checked on every line: the
// counters are sane, the bytes a line moves the position by (Chars + Skipped) are the bytes it
// took from the reader (allowing for the carried word and its separator), the position never runs
// past the file's size by more than the reader was ahead, and the ring and the line table stay in
// bounds (the sanitizers watch the indexing).
#include <QByteArray>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "reading/reading_session.h"
#include "support.h"
#include "support/engine_probe.h"
#include "text/ried_file_char.h"

namespace {

int64_t ReaderPos(const TRiedFileChar& reader) {
    return (reader.BlockNo - 1) * TRiedFileChar::BlockSize + reader.BufPos;
}

// Limits as a hand-edited settings file may give them: small, zero, negative or huge.
int Limit(uint8_t b) {
    static const int table[] = {0, 1, 2, 3, 5, 1000, -1, -1000, 2147483647, -2147483647 - 1};
    if (b < 10) return table[b];
    return b - 8;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::EnsureApp();
    // One session serves every input, as one program reads one file after another; the engine
    // needs no window.
    static ReadingSession& s = []() -> ReadingSession& {
        auto* session = new ReadingSession(); // kept to the end, like the application
        session->Begin(0, 0);
        return *session;
    }();
    PageFlow& f = EngineProbe::Text(s);
    settings::Settings& cfg = EngineProbe::Cfg(s);
    fuzz::Input in(data, size);
    const int words = Limit(in.Byte());
    const int lines = Limit(in.Byte());
    const int chars = Limit(in.Byte());
    const int align = int(int8_t(in.Byte()));
    // The field the main window gives between its smallest size and a large screen.
    const int width = 224 + in.Word() % 1576;
    const int height = 120 + in.Word() % 980;
    const uint8_t fontByte = in.Byte();
    const uint8_t margins = in.Byte();
    const bool scrolling = margins & 0x80;
    const QByteArray file = in.Rest();

    cfg.Ravnen_Status = settings::Alignment(align);
    cfg.Regim_skrol = scrolling ? settings::DisplayMode::Scroll : settings::DisplayMode::Page;
    // Over 64 px the composer draws glyphs from masks of its own: the high bit reaches them.
    cfg.Font.SetHeight(-(1 + fontByte % 64 + (fontByte & 0x80 ? 64 : 0)));
    cfg.Font.Bold = fontByte & 0x40;
    cfg.Pole.PoleLeft = margins & 0x1f;
    cfg.Pole.PoleRait = (margins >> 2) & 0x1f;
    cfg.Pole.PoleTop = (margins >> 1) & 0x1f;
    cfg.Pole.PoleBottom = margins & 0x0f;
    cfg.Pole.interval = (margins >> 4) & 0x07;
    cfg.WordsT = words;
    cfg.LinesT = lines;
    cfg.SimvolT = chars;
    s.Stop(); // a resize of the window stops the display
    s.SetFieldSize(width, height);
    f.ComputeGeometry(words, lines, chars);

    const QString path = fuzz::WriteScratch(QStringLiteral("composer.txt"), file);
    FUZZ_CHECK(EngineProbe::OpenTextFile(s, path), "cannot open the text");
    const int64_t fileSize = f.FileSize;
    FUZZ_CHECK(fileSize == file.size(), "FileSize %lld", (long long)fileSize);

    f.FilePozic = 0;
    f.RiedFile.Rewind();
    f.PrimeCarriedWord();
    f.ComposePozic = f.FilePozic;

    int stalls = 0;
    const int64_t maxLines = 3 * fileSize + 600;
    for (int64_t i = 0; i < maxLines && f.ComposePozic < fileSize && stalls < 3; ++i) {
        const uint8_t slot = uint8_t(i);
        const int64_t readerBefore = ReaderPos(f.RiedFile);
        // A carried word counts with the separator read after it.
        auto carried = [&f] {
            if (f.Words.empty()) return int64_t(0); // no line composed yet: nothing carried
            return int64_t(f.Words[f.LastWord].size()) + (f.WordSeparated[f.LastWord] ? 1 : 0);
        };
        const int64_t carriedIn = carried();
        const int64_t lag = readerBefore - f.ComposePozic;
        const int64_t before = f.ComposePozic;
        f.ComposeLine(slot, f.ComposePozic);
        const TLineRecord& r = f.LineTable[slot];
        const int64_t readerAfter = ReaderPos(f.RiedFile);
        const int64_t carriedOut = carried();

        FUZZ_CHECK(r.WordCount >= 1, "line %lld: WordCount %d", (long long)i, r.WordCount);
        FUZZ_CHECK(r.Skipped >= 0 && r.Chars >= 0, "line %lld: Chars %d Skipped %d", (long long)i,
                   r.Chars, r.Skipped);
        FUZZ_CHECK(f.Words.size() == 65536 && f.WordWidths.size() == 65536, "ring resized");
        // While the reader is inside the file every byte it gave is accounted for. At the end
        // the last word may have no separator after it, and the last line settles the
        // reader's lead its own way; the bound below still holds there.
        const bool lastLine = before + r.Chars + r.Skipped >= fileSize;
        if (!lastLine && readerAfter < fileSize && readerAfter >= readerBefore)
            FUZZ_CHECK(r.Chars + r.Skipped == (readerAfter - readerBefore) + carriedIn - carriedOut,
                       "line %lld: Chars %d + Skipped %d, reader moved %lld, carried %lld in "
                       "and %lld out",
                       (long long)i, r.Chars, r.Skipped, (long long)(readerAfter - readerBefore),
                       (long long)carriedIn, (long long)carriedOut);
        f.ComposePozic += r.Chars + r.Skipped;
        FUZZ_CHECK(f.ComposePozic <= fileSize + std::max<int64_t>(lag, 0),
                   "line %lld: position %lld passed the size %lld by more than the lag %lld",
                   (long long)i, (long long)f.ComposePozic, (long long)fileSize, (long long)lag);
        stalls = f.ComposePozic == before ? stalls + 1 : 0;
    }

    // A whole screen from the start, as the start command shows it, in the chosen mode.
    f.FilePozic = 0;
    f.RiedFile.Rewind();
    f.PrimeCarriedWord();
    EngineProbe::NextScreen(s);
    EngineProbe::Beat(s).Timer1_metranom.SetEnabled(false);
    const int shown = f.Geometry().LinesOnScreen;
    FUZZ_CHECK(shown >= 0 && shown <= 256, "LinesOnScreen %d", shown);
    return 0;
}
