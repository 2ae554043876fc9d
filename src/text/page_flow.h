// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/raster.h"
#include "settings/settings.h"
#include "text/encoding.h"
#include "text/ried_file_char.h"

class WordPainter;

// What the composer recorded for one line. Chars + Skipped is the number of bytes the reading
// position moves once the line has been read; Letters counts characters (not bytes) of the same
// span, for the letters rate.
struct TLineRecord {
    int32_t WordCount = 0;
    int32_t Chars = 0;
    int32_t Skipped = 0;
    int32_t Letters = 0;
    bool ParagraphEnd = false; // the line ends a paragraph or the file (paragraphs on)
};

// Where the text lies in the output field, computed from the field's size, the font, the
// margins and the limits: one value, read by everyone and changed only by PageFlow.
struct FieldGeometry {
    int PoleWidth = 0; // the field inside the window, without the fixed border
    int PoleHeight = 0;
    int BorderLeft = 16;
    int BorderTop = 8;
    int FieldImageWidth = 0; // the field's rasters: the field and the border
    int FieldImageHeight = 0;
    int LineHeight = 0;
    int LinePitch = 0; // a line and the gap below it
    int SpaceWidth = 0;
    int CharsPerLine = 0; // characters of running text a line holds
    int UsableWidth = 0;  // between the left and right margins
    int LineLeft = 0;
    int FirstLineTop = 0;
    int LinesFit = 0;
    int LinesOnScreen = 0; // the lines that fit, under the lines limit
    int LineWordLimit = 0;
    int LineCharLimit = 0;
};

// The text engine: the open file and its reader, the positions in it, the word ring and the line
// table, the geometry of the output field, and the composing of lines and screens into the page
// rasters. It reads the display settings it is given and never shows anything: the reading
// session decides when a screen is composed and hands the rasters to a window.
class PageFlow {
  public:
    explicit PageFlow(settings::Settings& cfg);
    ~PageFlow();
    PageFlow(const PageFlow&) = delete;
    PageFlow& operator=(const PageFlow&) = delete;

    // ---- The file ----
    TRiedFileChar RiedFile;
    TextEncoding FileEncoding = TextEncoding::Utf8; // decided once per opened file
    int64_t FileSize = 0;
    int64_t FilePozic = 0;    // where the reader's place is: the first byte not yet read
    int64_t ComposePozic = 0; // where the next composed line starts
    int64_t FileWWord = 0;    // words read up to FilePozic
    bool FileIsOpen = false;  // a file was opened once this run (it stays set, open or not)
    // The text is a converted book: two empty lines set a heading apart, and a line starts there
    // whatever the paragraph option says. Off for plain text, which composes as it always did.
    bool MarkedHeadings = false;

    // Opens the file at byte 0 and decides its encoding; FileSize, FileEncoding and FileIsOpen
    // follow. On failure nothing changes. The place and the words are the caller's.
    bool OpenTextFile(const QString& path);
    // The same for a text whose encoding is known (a converted book is UTF-8).
    bool OpenTextFile(const QString& path, TextEncoding encoding);
    void CloseTextFile();
    // Puts the reader where its next byte is the one at pos.
    void PositionReader(int64_t pos);
    // The file was cut short while being read: FileSize follows the reader, and the places stay
    // inside the file. True when it had shrunk (OnShrunk has run then).
    bool FollowShrunkenFile();
    std::function<void()> OnShrunk;
    // Looks at the file's size now; when it was cut short the places follow it, and the carried
    // word, read before the cut, is dropped: the next line, starting at lineStart (kept inside
    // the file), reads it again from what is left. True when it had shrunk.
    bool FollowCut(int64_t& lineStart);
    // Decodes a word's bytes in the open file's encoding, for measuring and drawing.
    QString DecodeWord(const std::string& bytes) const;

    // ---- Word ring and line table ----
    // A word longer than this is read as pieces of at most this many bytes, cut between
    // characters, so no measuring or drawing ever takes more.
    static constexpr int MaxPieceBytes = 256;
    // 65536 entries, indexed modulo 65536; made with the first line composed (some 2 MB that a
    // start without a text does not need), empty before.
    std::vector<std::string> Words;
    std::vector<uint16_t> WordWidths; // same index as Words
    // Same index: a separator was read after the word (0: a piece, the next one joins it).
    std::vector<uint8_t> WordSeparated;
    uint16_t LastWord = 0;
    std::array<TLineRecord, 256> LineTable{};

    // ---- Output field geometry ----
    const FieldGeometry& Geometry() const { return g_; }
    // The field's size in the window; the geometry follows at the next ComputeGeometry.
    void SetFieldSize(int width, int height);

    // The rasters: the composed screen, the screen with the target merged in (scrolling), and
    // the line being composed.
    platform::Raster PageBitmap;
    platform::Raster OverlayBitmap;
    platform::Raster LineBitmap;

    // ---- Scrolling strip layout, set by ComposeScreen ----
    uint8_t ScrollNextLine = 0;
    int ScrollInsertY = 0;
    int ScrollTargetTop = 0;

    void InitGeometry();
    // Recomputes the geometry for the field size and the settings' limits, font and margins.
    void ComputeGeometry(int wordsLimit, int linesLimit, int charsLimit);
    void ComputeGeometry();
    void SizeRasters();
    void ApplyFieldColours();

    // ---- Composing ----
    void ComposeLine(uint8_t slot, int64_t pos);
    // Composes a whole screen from FilePozic into PageBitmap (and lays out the strip in
    // scrolling mode). Reads ahead: ComposePozic ends after the last line.
    void ComposeScreen();
    // The field's background alone, in fresh pixels (the shown page may share the old ones).
    void ClearPage();
    // One scrolling beat: composes the next line under the strip and moves the page up a line.
    void ScrollLine();
    void PrimeCarriedWord();
    // The words on the field, one line of text for each line shown, as a screen reader reads
    // them.
    QString ScreenText() const;
    // Reads on to the next separator (a place chosen on the book lands on a word's start);
    // returns the bytes passed.
    int64_t SkipToWordBoundary();
    // Words that overlap the bytes [start, end) are drawn marked, in the text's colour with the
    // ground's letters, until the mark is cleared: the ink of the text reads on any ground.
    void SetMark(int64_t start, int64_t end);
    void ClearMark() { SetMark(0, 0); }
    // The words drawn marked on the screen composed last.
    const QStringList& MarkedWords() const { return markedWords_; }
    // The most memory the composer keeps drawn words in (0: draws every word afresh).
    void SetWordCacheLimit(size_t bytes);
    size_t WordCacheBytes() const; // held now
    // Off: Qt's painter draws every glyph (to measure against).
    void SetOwnGlyphs(bool on);

  private:
    friend struct EngineProbe; // the tests' way in
    // The session's live settings: the limits, font and margins read here; the margins are
    // brought inside the field when the geometry is computed.
    settings::Settings& Cfg;
    FieldGeometry g_;
    void MakeWordRing();
    // The reader moves back by count bytes (read, not yet used by any word).
    void UnreadBytes(int64_t& readerPos, int64_t count);
    // Where the next word starts in bytes of a word too wide for an empty line.
    size_t BreakAtLineWidth(const std::string& word, int& headWidth);

    std::shared_ptr<WordPainter> painter_; // measures and draws the words; made on first use
    // Where each word of the ring starts in the file (same index as Words).
    std::vector<int64_t> wordStarts_;
    int64_t markStart_ = 0, markEnd_ = 0;
    struct MarkedWord {
        int x, width;
        bool gapAfter; // a space follows the word on its line
        QString text;
    };
    std::vector<MarkedWord> lineMarks_; // on the line being composed
    QStringList markedWords_;
    bool lineMarked_ = false;                  // the line composed last holds a marked word
    std::unique_ptr<WordPainter> markPainter_; // the marked words' own: other colours
    void DrawMarks();
    // A page's pixels are the ground colour but within these boxes (its lines' ink), as long as
    // its key says it is unchanged since.
    struct PageInk {
        bool known = false;
        qint64 key = 0;
        int ground = 0;
        std::vector<QRect> boxes;
        struct Band {
            int top, bottom;   // rows, the bottom excluded
            size_t first, end; // its boxes
        };
        std::vector<Band> bands; // from the top down
    };
    PageInk pageInk_;  // of PageBitmap
    QImage sparePage_; // the page shown before it: composed into again once nobody shows it
    PageInk spareInk_; // of sparePage_
    // Where the next line composed is not its ground yet, when LineBitmap holds the ground
    // elsewhere (else it is filled whole).
    std::optional<std::vector<QRect>> lineStale_;
    std::vector<QString> lineTexts_;     // the words stored on the line being composed
    std::array<QString, 256> lineWords_; // the words drawn on each line of the table
    int screenLines_ = 0;                // lines of the table on the field
    size_t wordCacheBytes_;
    bool ownGlyphs_ = true;
    bool primeOnly_ = false; // the line ends as soon as one word is stored
    // Line ends among the separators since the last word, for the paragraph breaks.
    int lineEnds_ = 0;
    bool afterCr_ = false;
};
