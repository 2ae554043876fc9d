// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QRect>
#include <QString>

#include <algorithm>
#include <array>
#include <cstddef>
#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "platform/font.h"
#include "platform/raster.h"

// The two builds of the small-glyph blend, for tests, as the processor's pick hides the other:
// four pixels at a time, and eight where the processor has the wider registers (false, and
// nothing done, where it has not).
void BlendGlyphRowsNarrow(QRgb* dst, qsizetype dstStride, const uchar* cover, qsizetype coverStride,
                          int n, int rows, QRgb colour);
bool BlendGlyphRowsWide(QRgb* dst, qsizetype dstStride, const uchar* cover, qsizetype coverStride,
                        int n, int rows, QRgb colour);

// Measures and draws single words in a canvas font, fast enough to set a whole screen of words
// at every page turn. Glyphs and kerned advances come straight from the font's tables, and a line
// is painted with one painter, so no word goes through full text layout. Words with a character
// the font lacks (and fonts whose style the tables cannot give) take the full layout, which finds
// a fallback font. Widths and pixels match the canvas's own TextWidth and TextOut except for
// ligatures, which are not formed, and glyphs placed as below.
//
// Widths, and the pixels of words drawn on a plain background, are kept in a cache of bounded
// size, least recently used out first. A word enters it when it is drawn the second time lately
// (a small table of marks tells), and its pixels are kept then. A copied word has the very
// pixels drawing it again would give; a word whose ink would meet a word already on the line is
// drawn over it instead.
//
// Qt draws glyphs larger than 64 pixels as outlines every time, far too slowly for a screen of
// them. At those sizes each glyph's coverage is drawn once by Qt, at a quarter-pixel phase, and
// kept; words are composited from these masks straight into the line, in the very arithmetic Qt
// blends with (on a plain background, where a word meets no other's ink, its result for each
// coverage is looked up in a table of that blend, so a word never drawn before costs about what
// a copied one does). A glyph lands within an eighth of a pixel of where Qt would put it. The masks
// share the cache limit: they take at most half of it, words the rest. Smaller glyphs are taken
// from Qt's drawing in the same way, at each of the five phases Qt draws them at, and blended
// glyph after glyph in Qt's arithmetic: the very pixels Qt gives, without its cost per glyph.
// With the cache off Qt draws them itself; lines under or through words are left to Qt.
class WordPainter {
  public:
    static constexpr size_t DefaultCacheBytes = 4u << 20;

    int Width(const platform::Font& font, const QString& word);

    // Draws on the raster's top row, in the font's colour, over what is there.
    void Begin(platform::Raster& raster, const platform::Font& font);
    // Fills the raster with the colour, then draws as Begin does, copying cached words.
    void BeginOnFill(platform::Raster& raster, const platform::Font& font, int bgr);
    // The same for a raster that holds the colour already outside the rectangles of notGround:
    // only they are filled.
    void BeginOnFill(platform::Raster& raster, const platform::Font& font, int bgr,
                     const std::vector<QRect>& notGround);
    void Draw(int x, const QString& word);
    void End();
    // Since the last Begin: rectangles holding every pixel the words changed, a word's each (the
    // whole raster when Qt's painter drew some of them).
    const std::vector<QRect>& Touched();

    // 0 keeps nothing. Lowering the limit drops what is over it. Glyph masks count towards it;
    // with 0 each is drawn for its use and dropped, so the pixels never depend on the limit.
    void SetCacheLimit(size_t bytes);
    size_t CacheLimit() const { return limit_; }
    size_t CacheBytes() const { return bytes_ + maskBytes_; }
    size_t CachedWords() const { return size_t(entries_.size()); }
    size_t CachedGlyphs() const { return size_t(masks_.size()); }
    size_t CachedGlyphBytes() const { return maskBytes_; }
    // As if no word had been drawn or measured: the glyphs' masks and the font's tables stay.
    void ForgetWords();

    // Off: Qt's painter draws every glyph, at every size (to measure and compare against).
    void SetOwnGlyphs(bool on);

  private:
    struct Entry {
        QString word;
        int width = -1;       // -1: not measured
        bool placed = false;  // ink and copyable are set
        bool copyable = true; // false: the ink may reach past the rectangle
        bool kept = false;    // pixels were taken (none are kept when too large)
        bool drawn = false;   // drawn once alone: pixels are taken the second time
        QRect ink;            // holds every pixel the word changes, from (x, 0), in the raster
        QPoint pixelsAt;      // where the pixels go, from the rectangle's corner
        // The pixels inside the rectangle, as drawn on the background, in one block: a table of
        // colours, then a byte a pixel naming one, row after row; with too many colours (none in
        // the table) the pixels themselves. An empty size: none are kept.
        QSize pixelsSize;
        int colourCount = 0;
        std::vector<QRgb> store;
        size_t bytes = 0;
    };

    // One glyph's coverage, drawn by Qt at a phase: 0 to 255 a pixel, in rect, which is placed
    // from the pen's pixel on the baseline.
    struct Mask {
        quint64 key = 0;   // glyph << 3 | phase
        bool used = false; // since the trimming last passed it
        QRect rect;
        std::vector<uchar> cover;
        size_t bytes = 0;
    };

    void Use(const platform::Font& font);
    void Decide();            // sets own_ and small_ from the font and the switch
    bool SmallBlendMatches(); // Blit gives what Qt's painter gives, for this font
    const Mask& MaskFor(quint32 glyph, int phase);
    void RenderMask(Mask& m, quint32 glyph, int phase); // sets rect and cover
    // Composites the word from masks into the line at x; glyphs_ and advances_ are set.
    void Composite(int x);
    // Blends a word of small glyphs from masks into the line at x, pixel for pixel as Qt does.
    void Blit(int x);
    void TrimMasks(size_t room);

    bool Glyphs(const QString& word); // fills glyphs_ and advances_; false: use the full layout
    struct GlyphMetrics {
        bool known = false;
        qreal advance = 0; // not kerned
        QRectF box;
    };
    const GlyphMetrics& MetricsOf(quint32 glyph);
    int Measure(const QString& word);
    // shaped: glyphs_ and advances_ are the word's already.
    void Paint(QPainter& painter, int x, const QString& word, bool shaped = false);
    // Moved first in line; null when missing or with the cache off.
    Entry* Find(const QString& word);
    Entry* Make(const QString& word); // first in line; trim after use
    // The rectangle holding the ink of the word in glyphs_, from (0, 0), in the raster.
    QRect GlyphInk(int width);
    // True the first time the word is asked about lately (now and then the answer for a word
    // met is true again).
    bool FirstSight(const QString& word);
    void Place(Entry& e); // needs the width
    // Takes the word just drawn alone at x off the line, checking that its ink stayed inside.
    void Keep(Entry& e, int x);
    void Copy(const Entry& e, QPoint at); // its pixels
    void DrawWord(int x, const QString& word);
    void Account(Entry& e);
    void Trim();
    void Clear();

    std::optional<platform::Font> font_;
    QFont qfont_;
    std::optional<QFontMetrics> metrics_;
    QRawFont raw_;
    bool rawUsable_ = false;
    // What the font's tables say, as it is asked for: glyphs by character in pages of 256
    // (0: the font lacks it), advances and boxes by glyph, and the kerning of glyph pairs.
    static constexpr quint32 kUnknownGlyph = ~quint32(0);
    std::array<std::unique_ptr<std::array<quint32, 256>>, 256> glyphPages_;
    std::vector<GlyphMetrics> glyphMetrics_;
    QHash<quint64, qreal> kerning_;
    QList<quint32> glyphs_;
    QList<QPointF> advances_;
    QList<QPointF> positions_;
    QPainter painter_;
    int ascent_ = 0;

    // The words measured lately, so that drawing them soon after (as a line does) looks nothing
    // up again: what was found for each and, for a word not in the cache, its glyphs. A slot
    // holds its word, whose characters therefore stay where they are: the same characters' place
    // is the same word. What was found holds while no entry was made (none found) or dropped.
    struct Measured {
        QString word;
        std::list<Entry>::iterator entry;
        bool found = false;
        quint64 made = 0, dropped = 0; // the counts when it was looked up
        bool shaped = false;           // glyphs and advances are the word's
        QList<quint32> glyphs;
        QList<QPointF> advances;
    };
    static constexpr int kMeasuredSlots = 64;
    std::array<Measured, kMeasuredSlots> measured_;
    int measuredNext_ = 0;
    int recallFrom_ = 0;
    quint64 made_ = 0, dropped_ = 0;
    Measured* Recall(const QString& word);
    // Find for a word that may have been measured: nothing is looked up when what was found holds.
    Entry* FindMeasured(const QString& word, Measured* m);
    // Glyphs, from the measuring when it kept them.
    bool Shape(const QString& word, Measured* m);

    size_t limit_ = DefaultCacheBytes;
    size_t bytes_ = 0;
    std::list<Entry> entries_; // most recently used first
    QHash<QString, std::list<Entry>::iterator> index_;
    // Marks of the words drawn lately without an entry, by a hash: 128 KiB once copying starts.
    static constexpr size_t kSeenSlots = 1 << 15;
    std::vector<quint32> seen_;
    size_t seenCount_ = 0;
    // What the cached pixels were drawn on: the background and the raster's height.
    int pixelsBgr_ = -1;
    int pixelsHeight_ = -1;
    // The line being drawn: its pixels (the painter draws into the same memory) and, when
    // copying, the ink put on it so far.
    bool copying_ = false;
    bool inkUnknown_ = false;
    QRgb* line_ = nullptr;
    qsizetype lineStride_ = 0; // in pixels
    int lineWidth_ = 0;
    QRgb background_ = 0;
    std::vector<QRect> drawn_;
    // What the words changed on the line: a box each, or anything when Qt's painter drew; and
    // the box of the word being drawn.
    std::vector<QRect> touched_;
    int touchedLeft_ = 0, touchedTop_ = 0, touchedRight_ = -1, touchedBottom_ = -1;
    bool touchedAll_ = false;
    QSize rasterSize_;
    void Touch(int left, int top, int right, int bottom) {
        touchedLeft_ = std::min(touchedLeft_, left);
        touchedTop_ = std::min(touchedTop_, top);
        touchedRight_ = std::max(touchedRight_, right);
        touchedBottom_ = std::max(touchedBottom_, bottom);
    }

    // Own glyph drawing: whether it is on, used for this font, and where the line is.
    bool ownGlyphs_ = true;
    bool own_ = false;
    bool ownLine_ = false;   // the line's pixels are known (line_) and words are composited
    bool small_ = false;     // glyphs up to Qt's cached size, blended from masks as Qt does
    bool smallLine_ = false; // the line's pixels are known and small glyphs are blended
    int lineHeight_ = 0;
    QRgb colour_ = 0;
    std::list<Mask> masks_; // newest first; the trimming passes over used ones once
    QHash<quint64, std::list<Mask>::iterator> maskIndex_;
    // The masks last found, by a hash of their key, in front of the index.
    struct MaskSlot {
        quint64 key = 0;
        Mask* mask = nullptr;
    };
    static constexpr int kMaskSlotBits = 10;
    std::array<MaskSlot, 1 << kMaskSlotBits> maskSlots_{};
    size_t maskBytes_ = 0;
    Mask loose_; // a mask not kept
    QImage maskCanvas_;
    std::vector<uchar> wordCover_; // the line's summed coverage of one word, zero between words
    // The blend of the colour over the line's ground, by coverage.
    std::array<QRgb, 256> ramp_{};
    QRgb rampInk_ = 0, rampGround_ = 0;
    bool rampKnown_ = false;
};
