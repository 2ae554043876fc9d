#pragma once
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QRect>
#include <QString>

#include <cstddef>
#include <list>
#include <optional>
#include <vector>

#include "platform/font.h"
#include "platform/raster.h"

// Measures and draws single words in a canvas font, fast enough to set a whole screen of words
// at every page turn. Glyphs and kerned advances come straight from the font's tables, and a line
// is painted with one painter, so no word goes through full text layout. Words with a character
// the font lacks (and fonts whose style the tables cannot give) take the full layout, which finds
// a fallback font. Widths and pixels match the canvas's own TextWidth and TextOut except for
// ligatures, which are not formed.
//
// Widths, and the pixels of words drawn on a plain background, are kept in a cache of bounded
// size, least recently used out first: Qt draws large glyphs as outlines every time, which costs
// far more than copying a word drawn before. A copied word has the very pixels drawing it again
// would give; a word whose ink would meet a word already on the line is drawn over it instead.
class WordPainter {
  public:
    static constexpr size_t DefaultCacheBytes = 4u << 20;

    int Width(const platform::Font& font, const QString& word);

    // Draws on the raster's top row, in the font's colour, over what is there.
    void Begin(platform::Raster& raster, const platform::Font& font);
    // Fills the raster with the colour, then draws as Begin does, copying cached words.
    void BeginOnFill(platform::Raster& raster, const platform::Font& font, int bgr);
    void Draw(int x, const QString& word);
    void End();

    // 0 keeps nothing. Lowering the limit drops what is over it.
    void SetCacheLimit(size_t bytes);
    size_t CacheLimit() const { return limit_; }
    size_t CacheBytes() const { return bytes_; }
    size_t CachedWords() const { return size_t(entries_.size()); }

  private:
    struct Entry {
        QString word;
        int width = -1;       // -1: not measured
        bool placed = false;  // ink and copyable are set
        bool copyable = true; // false: the ink may reach past the rectangle
        bool kept = false;    // pixels were taken (they stay null when too large)
        bool drawn = false;   // drawn once alone: pixels are taken the second time
        QRect ink;            // holds every pixel the word changes, from (x, 0), in the raster
        QImage pixels;        // inside the rectangle, as drawn on the background: Indexed8 or RGB32
        QPoint pixelsAt;      // where they go, from the rectangle's corner
        size_t bytes = 0;
    };

    void Use(const platform::Font& font);
    bool Glyphs(const QString& word); // fills glyphs_ and advances_; false: use the full layout
    int Measure(const QString& word);
    void Paint(QPainter& painter, int x, const QString& word);
    // Made when missing, first in line; null with the cache off. Trim after use.
    Entry* Find(const QString& word);
    void Place(Entry& e); // needs the width
    // Takes the word just drawn alone at x off the line, checking that its ink stayed inside.
    void Keep(Entry& e, int x);
    void Copy(const QImage& pixels, QPoint at);
    void Account(Entry& e);
    void Trim();
    void Clear();

    std::optional<platform::Font> font_;
    QFont qfont_;
    std::optional<QFontMetrics> metrics_;
    QRawFont raw_;
    bool rawUsable_ = false;
    QList<quint32> glyphs_;
    QList<QPointF> advances_;
    QList<QPointF> positions_;
    QPainter painter_;
    int ascent_ = 0;

    size_t limit_ = DefaultCacheBytes;
    size_t bytes_ = 0;
    std::list<Entry> entries_; // most recently used first
    QHash<QString, std::list<Entry>::iterator> index_;
    // What the cached pixels were drawn on: the background and the raster's height.
    int pixelsBgr_ = -1;
    int pixelsHeight_ = -1;
    // The line being drawn, when copying: its pixels (the painter draws into the same memory)
    // and the ink put on it so far.
    bool copying_ = false;
    bool inkUnknown_ = false;
    QRgb* line_ = nullptr;
    qsizetype lineStride_ = 0; // in pixels
    int lineWidth_ = 0;
    QRgb background_ = 0;
    std::vector<QRect> drawn_;
};
