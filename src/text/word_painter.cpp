#include "text/word_painter.h"

#include <QGlyphRun>

#include "platform/color.h"

void WordPainter::Use(const platform::Font& font) {
    if (font_ && *font_ == font) return;
    font_ = font;
    qfont_ = font.ToQFont();
    metrics_.emplace(qfont_);
    ascent_ = metrics_->ascent();
    raw_ = QRawFont::fromFont(qfont_);
    // A style the font file lacks is made up by the full layout; the tables cannot give it.
    rawUsable_ = raw_.isValid() && !(font.Bold && raw_.weight() < QFont::DemiBold) &&
                 !(font.Italic && raw_.style() == QFont::StyleNormal);
}

bool WordPainter::Glyphs(const QString& word) {
    if (!rawUsable_) return false;
    glyphs_ = raw_.glyphIndexesForString(word);
    if (glyphs_.size() != word.size()) return false;
    for (qsizetype i = 0; i < glyphs_.size(); ++i)
        if (glyphs_[i] == 0 || word[i].isSurrogate()) return false;
    advances_ = raw_.advancesForGlyphIndexes(glyphs_, QRawFont::KernedAdvances);
    return true;
}

int WordPainter::Width(const platform::Font& font, const QString& word) {
    Use(font);
    if (!Glyphs(word)) return metrics_->horizontalAdvance(word);
    qreal w = 0;
    for (const QPointF& a : advances_)
        w += a.x();
    return qRound(w);
}

void WordPainter::Begin(platform::Raster& raster, const platform::Font& font) {
    Use(font);
    if (raster.Empty()) return;
    painter_.begin(&raster.Image());
    painter_.setFont(qfont_);
    painter_.setPen(platform::ToQColor(font.Color));
}

void WordPainter::Draw(int x, const QString& word) {
    if (!painter_.isActive() || word.isEmpty()) return;
    if (!Glyphs(word)) {
        painter_.drawText(x, ascent_, word);
        return;
    }
    positions_.resize(advances_.size());
    qreal at = 0;
    for (qsizetype i = 0; i < advances_.size(); ++i) {
        positions_[i] = QPointF(at, 0);
        at += advances_[i].x();
    }
    QGlyphRun run;
    run.setRawFont(raw_);
    run.setGlyphIndexes(glyphs_);
    run.setPositions(positions_);
    run.setUnderline(qfont_.underline());
    run.setStrikeOut(qfont_.strikeOut());
    painter_.drawGlyphRun(QPointF(x, ascent_), run);
}

void WordPainter::End() {
    if (painter_.isActive()) painter_.end();
}
