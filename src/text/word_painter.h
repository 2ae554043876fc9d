#pragma once
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRawFont>
#include <QString>

#include <optional>

#include "platform/font.h"
#include "platform/raster.h"

// Measures and draws single words in a canvas font, fast enough to set a whole screen of words
// at every page turn. Glyphs and kerned advances come straight from the font's tables, and a line
// is painted with one painter, so no word goes through full text layout. Words with a character
// the font lacks (and fonts whose style the tables cannot give) take the full layout, which finds
// a fallback font. Widths and pixels match the canvas's own TextWidth and TextOut except for
// ligatures, which are not formed.
class WordPainter {
  public:
    int Width(const platform::Font& font, const QString& word);

    // Draws on the raster's top row, in the font's colour, over what is there.
    void Begin(platform::Raster& raster, const platform::Font& font);
    void Draw(int x, const QString& word);
    void End();

  private:
    void Use(const platform::Font& font);
    bool Glyphs(const QString& word); // fills glyphs_ and advances_; false: use the full layout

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
};
