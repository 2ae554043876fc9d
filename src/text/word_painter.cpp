// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/word_painter.h"

#include <QGlyphRun>
#include <QtMath>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <tuple>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/color.h"

namespace {

// What an entry costs besides its pixels: the list node, the hash node and the word twice.
size_t EntryBytes(const QString& word) {
    return 96 + 4 * size_t(word.size());
}

// The smallest rectangle holding every pixel that differs from the background.
QRect Footprint(const QImage& image, QRgb background) {
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (row[x] == background) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = y;
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Qt draws glyphs larger than this, in pixels, as outlines every time.
constexpr int kCachedGlyphPixels = 64;

// What a mask costs besides its pixels.
constexpr size_t kMaskBytes = 96;

// x times a / 255 in each channel, rounded as Qt's raster engine does.
inline QRgb ByteMul(QRgb x, uint a) {
    constexpr quint64 kMask = 0x00ff00ff00ff00ffull;
    quint64 t = ((quint64(x) | (quint64(x) << 24)) & kMask) * a;
    t = (t + ((t >> 8) & kMask) + 0x0080008000800080ull) >> 8;
    t &= kMask;
    return QRgb(t) | QRgb(t >> 24);
}

#if defined(__SSE2__)
// Four pixels blended with the ink (unpacked to 16 bits a channel) by the four coverages in the
// low bytes of cover4, as ByteMul does each.
inline __m128i Blend4(__m128i d, quint32 cover4, __m128i ink) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255), half = _mm_set1_epi16(0x80);
    const auto mul = [&](__m128i x, __m128i a) {
        const __m128i t = _mm_mullo_epi16(x, a);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
    };
    __m128i c = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(cover4)), zero);
    c = _mm_unpacklo_epi16(c, c);
    const __m128i c01 = _mm_unpacklo_epi32(c, c), c23 = _mm_unpackhi_epi32(c, c);
    const __m128i d01 = _mm_unpacklo_epi8(d, zero), d23 = _mm_unpackhi_epi8(d, zero);
    const __m128i lo = _mm_add_epi16(mul(ink, c01), mul(d01, _mm_sub_epi16(full, c01)));
    const __m128i hi = _mm_add_epi16(mul(ink, c23), mul(d23, _mm_sub_epi16(full, c23)));
    return _mm_packus_epi16(lo, hi);
}
#endif

// Blends the colour into the pixels by the coverage as Qt blends a glyph's: the colour times the
// coverage plus the pixel times what is left, each rounded, which gives the pixel itself at 0
// and the colour at 255 and never carries into the next channel. Four pixels at a time.
void BlendRow(QRgb* dst, const uchar* cover, int n, QRgb colour) {
    int k = 0;
#if defined(__SSE2__)
    const __m128i ink = _mm_unpacklo_epi8(_mm_set1_epi32(int(colour)), _mm_setzero_si128());
    for (; k + 4 <= n; k += 4) {
        quint32 c4;
        std::memcpy(&c4, cover + k, 4);
        if (c4 == 0) continue;
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), Blend4(d, c4, ink));
    }
#endif
    for (; k < n; ++k) {
        const uint c = cover[k];
        if (c != 0) dst[k] = ByteMul(colour, c) + ByteMul(dst[k], 255 - c);
    }
}

// Sets the rectangle's pixels to the colour, four at a time.
void FillRows(QRgb* bits, qsizetype stride, const QRect& r, QRgb colour) {
    if (r.isEmpty()) return;
#if defined(__SSE2__)
    const __m128i c4 = _mm_set1_epi32(int(colour));
#endif
    for (int y = r.top(); y <= r.bottom(); ++y) {
        QRgb* row = bits + qsizetype(y) * stride + r.left();
        const int n = r.width();
        int k = 0;
#if defined(__SSE2__)
        for (; k + 4 <= n; k += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + k), c4);
#endif
        for (; k < n; ++k)
            row[k] = colour;
    }
}

// Blends a glyph's rows of coverage into the line's rows.
void BlendRows(QRgb* dst, qsizetype dstStride, const uchar* cover, qsizetype coverStride, int n,
               int rows, QRgb colour) {
    for (int y = 0; y < rows; ++y)
        BlendRow(dst + y * dstStride, cover + y * coverStride, n, colour);
}

#if defined(__GNUC__) && defined(__x86_64__)
// x times a / 255 in each 16-bit lane, rounded as ByteMul does.
__attribute__((target("avx2"))) inline __m256i MulWide(__m256i x, __m256i a) {
    const __m256i t = _mm256_mullo_epi16(x, a);
    const __m256i half = _mm256_set1_epi16(0x80);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), half),
                             8);
}

// The same arithmetic eight pixels at a time, for processors that have the wider registers.
__attribute__((target("avx2"))) void BlendRowsWide(QRgb* dst, qsizetype dstStride,
                                                   const uchar* cover, qsizetype coverStride, int n,
                                                   int rows, QRgb colour) {
    const __m256i ink = _mm256_cvtepu8_epi16(_mm_set1_epi32(int(colour)));
    const __m256i full = _mm256_set1_epi16(255);
    for (int y = 0; y < rows; ++y) {
        QRgb* d = dst + y * dstStride;
        const uchar* c = cover + y * coverStride;
        int k = 0;
        for (; k + 8 <= n; k += 8) {
            quint64 c8;
            std::memcpy(&c8, c + k, 8);
            if (c8 == 0) continue;
            // Each pixel's coverage in its four channels.
            const __m128i bytes = _mm_cvtsi64_si128(qint64(c8));
            const __m128i pairs = _mm_unpacklo_epi8(bytes, bytes);
            const __m256i c03 = _mm256_cvtepu8_epi16(_mm_unpacklo_epi16(pairs, pairs));
            const __m256i c47 = _mm256_cvtepu8_epi16(_mm_unpackhi_epi16(pairs, pairs));
            const __m128i d03 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k));
            const __m128i d47 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k + 4));
            const __m256i lo = _mm256_add_epi16(
                MulWide(ink, c03), MulWide(_mm256_cvtepu8_epi16(d03), _mm256_sub_epi16(full, c03)));
            const __m256i hi = _mm256_add_epi16(
                MulWide(ink, c47), MulWide(_mm256_cvtepu8_epi16(d47), _mm256_sub_epi16(full, c47)));
            // packus works within halves: pixels 0 1 4 5 2 3 6 7, put back in order.
            const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + k), packed);
        }
        // The rest here too: the narrower code of BlendRow would wait on the wide registers.
        if (k + 4 <= n) {
            quint32 c4;
            std::memcpy(&c4, c + k, 4);
            if (c4 != 0) {
                const __m128i bytes = _mm_cvtsi32_si128(int(c4));
                const __m128i pairs = _mm_unpacklo_epi8(bytes, bytes);
                const __m256i c03 = _mm256_cvtepu8_epi16(_mm_unpacklo_epi16(pairs, pairs));
                const __m128i d03 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k));
                const __m256i lo =
                    _mm256_add_epi16(MulWide(ink, c03), MulWide(_mm256_cvtepu8_epi16(d03),
                                                                _mm256_sub_epi16(full, c03)));
                const __m256i packed = _mm256_packus_epi16(lo, lo);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k),
                                 _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0xD8)));
            }
            k += 4;
        }
        for (; k < n; ++k) {
            const uint a = c[k];
            if (a != 0) d[k] = ByteMul(colour, a) + ByteMul(d[k], 255 - a);
        }
    }
}
#endif

using BlendRowsFn = void (*)(QRgb*, qsizetype, const uchar*, qsizetype, int, int, QRgb);

BlendRowsFn PickBlendRows() {
#if defined(__GNUC__) && defined(__x86_64__)
    __builtin_cpu_init(); // run before the library's own start-up may have
    if (__builtin_cpu_supports("avx2")) return BlendRowsWide;
#endif
    return BlendRows;
}

const BlendRowsFn kBlendRows = PickBlendRows();

// Adds coverage, 255 at most, sixteen bytes at a time.
void AddCover(uchar* dst, const uchar* src, int n) {
    int k = 0;
#if defined(__SSE2__)
    for (; k + 16 <= n; k += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), _mm_adds_epu8(a, b));
    }
#endif
    for (; k < n; ++k)
        dst[k] = uchar(std::min(255, dst[k] + src[k]));
}

// Blends the colour into the pixels by the coverage and clears the coverage. Most of a large
// glyph's box is empty or full, which is passed over sixteen pixels at a time; the rest is
// blended four at a time.
void BlendCover(QRgb* dst, uchar* cover, int n, QRgb colour) {
    int k = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi8(-1);
    const __m128i ink = _mm_unpacklo_epi8(_mm_set1_epi32(int(colour)), zero);
    const __m128i solid = _mm_set1_epi32(int(colour));
    for (; k + 16 <= n; k += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cover + k));
        const int empty = _mm_movemask_epi8(_mm_cmpeq_epi8(c, zero));
        if (empty == 0xffff) continue;
        const int filled = _mm_movemask_epi8(_mm_cmpeq_epi8(c, ones));
        quint32 c4[4];
        std::memcpy(c4, cover + k, 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cover + k), zero);
        for (int q = 0; q < 4; ++q) {
            QRgb* d = dst + k + qsizetype(4) * q;
            if (((empty >> (4 * q)) & 15) == 15) continue;
            if (((filled >> (4 * q)) & 15) == 15) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d), solid);
                continue;
            }
            const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), Blend4(px, c4[q], ink));
        }
    }
#endif
    for (; k < n; ++k) {
        const uint c = cover[k];
        if (c == 0) continue;
        cover[k] = 0;
        dst[k] = ByteMul(colour, c) + ByteMul(dst[k], 255 - c);
    }
}

// What BlendCover gives on pixels of the ground, from the ground's blend for each coverage
// (ramp): copied sixteen pixels at a time where the coverage is empty or full.
void RampCover(QRgb* dst, uchar* cover, int n, const QRgb* ramp) {
    int k = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi8(-1);
    const __m128i solid = _mm_set1_epi32(int(ramp[255]));
    for (; k + 16 <= n; k += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cover + k));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(c, zero)) == 0xffff) continue;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cover + k), zero);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(c, ones)) == 0xffff) {
            for (int q = 0; q < 16; q += 4)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k + q), solid);
            continue;
        }
        alignas(16) uchar b[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(b), c);
        for (int i = 0; i < 16; ++i)
            dst[k + i] = ramp[b[i]];
    }
#endif
    for (; k < n; ++k) {
        const uint c = cover[k];
        if (c == 0) continue;
        cover[k] = 0;
        dst[k] = ramp[c];
    }
}

} // namespace

void BlendGlyphRowsNarrow(QRgb* dst, qsizetype dstStride, const uchar* cover, qsizetype coverStride,
                          int n, int rows, QRgb colour) {
    BlendRows(dst, dstStride, cover, coverStride, n, rows, colour);
}

bool BlendGlyphRowsWide(QRgb* dst, qsizetype dstStride, const uchar* cover, qsizetype coverStride,
                        int n, int rows, QRgb colour) {
#if defined(__GNUC__) && defined(__x86_64__)
    if (!__builtin_cpu_supports("avx2")) return false;
    BlendRowsWide(dst, dstStride, cover, coverStride, n, rows, colour);
    return true;
#else
    return false;
#endif
}

void WordPainter::Use(const platform::Font& font) {
    if (font_ && *font_ == font) return;
    Clear();
    font_ = font;
    qfont_ = font.ToQFont();
    metrics_.emplace(qfont_);
    ascent_ = metrics_->ascent();
    raw_ = QRawFont::fromFont(qfont_);
    // A style the font file lacks is made up by the full layout; the tables cannot give it.
    rawUsable_ = raw_.isValid() && !(font.Bold && raw_.weight() < QFont::DemiBold) &&
                 !(font.Italic && raw_.style() == QFont::StyleNormal);
    colour_ = platform::ToQRgb(font.Color);
    for (auto& page : glyphPages_)
        page.reset();
    glyphMetrics_.clear();
    kerning_.clear();
    Decide();
}

void WordPainter::Decide() {
    // Below Qt's outline size its own glyph cache is as fast; lines under or through the words
    // are left to Qt.
    const bool plain = ownGlyphs_ && rawUsable_ && !qfont_.underline() && !qfont_.strikeOut();
    own_ = plain && raw_.pixelSize() > kCachedGlyphPixels;
    small_ = plain && !own_ && SmallBlendMatches();
}

bool WordPainter::SmallBlendMatches() {
    // A platform may have Qt blend glyphs in another way (with a gamma, say): a few glyphs at
    // several phases, in colours of no special kind, drawn both ways once per font, tell.
    const QString sample = QStringLiteral("Wavy fog, AV");
    QList<quint32> glyphs = raw_.glyphIndexesForString(sample);
    glyphs.removeAll(0);
    if (glyphs.isEmpty()) return false;
    const QList<QPointF> advances = raw_.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
    QList<QPointF> positions;
    qreal at = 0;
    for (const QPointF& a : advances) {
        positions.push_back(QPointF(at, 0));
        at += a.x();
    }
    const int width = qCeil(at) + 4 * (qCeil(raw_.pixelSize()) + 4);
    const int height = metrics_->height() + 8;
    const QColor ground(0x20, 0x40, 0x60), ink(0xC0, 0xA0, 0x80);
    QImage qt(width, height, QImage::Format_RGB32), own(width, height, QImage::Format_RGB32);
    qt.fill(ground);
    own.fill(ground);
    {
        QPainter p(&qt);
        p.setFont(qfont_);
        p.setPen(ink);
        QGlyphRun run;
        run.setRawFont(raw_);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        const int indent = width / 4; // whole pixels
        p.drawGlyphRun(QPointF(indent, ascent_ + 4), run);
    }
    // The line's state is borrowed for the while.
    const auto line = std::make_tuple(line_, lineStride_, lineWidth_, lineHeight_, colour_,
                                      touchedLeft_, touchedTop_, touchedRight_, touchedBottom_);
    line_ = reinterpret_cast<QRgb*>(own.bits()) + 4 * (own.bytesPerLine() / sizeof(QRgb));
    lineStride_ = own.bytesPerLine() / qsizetype(sizeof(QRgb));
    lineWidth_ = width;
    lineHeight_ = height - 4;
    colour_ = ink.rgb();
    glyphs_ = glyphs;
    advances_ = advances;
    Blit(width / 4);
    std::tie(line_, lineStride_, lineWidth_, lineHeight_, colour_, touchedLeft_, touchedTop_,
             touchedRight_, touchedBottom_) = line;
    return qt == own;
}

void WordPainter::SetOwnGlyphs(bool on) {
    ownGlyphs_ = on;
    Clear(); // the words' pixels were drawn the other way
    if (font_) Decide();
}

bool WordPainter::Glyphs(const QString& word) {
    if (!rawUsable_) return false;
    // Each character has its glyph and each glyph its advance, kerned by the pair it makes with
    // the next: what the font's tables give for the whole word, looked up once each.
    const qsizetype n = word.size();
    glyphs_.resize(n);
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = word[i];
        if (ch.isSurrogate()) return false;
        auto& page = glyphPages_[ch.unicode() >> 8];
        if (!page) {
            page = std::make_unique<std::array<quint32, 256>>();
            page->fill(kUnknownGlyph);
        }
        quint32& g = (*page)[ch.unicode() & 255];
        if (g == kUnknownGlyph) {
            const QList<quint32> found = raw_.glyphIndexesForString(QString(ch));
            g = found.size() == 1 ? found[0] : 0;
        }
        if (g == 0) return false;
        glyphs_[i] = g;
    }
    advances_.resize(n);
    for (qsizetype i = 0; i < n; ++i) {
        const GlyphMetrics& m = MetricsOf(glyphs_[i]);
        qreal a = m.advance;
        if (i + 1 < n) {
            const quint64 pair = quint64(glyphs_[i]) << 32 | glyphs_[i + 1];
            auto it = kerning_.constFind(pair);
            if (it == kerning_.constEnd()) {
                const quint32 both[] = {glyphs_[i], glyphs_[i + 1]};
                QPointF kerned[2];
                raw_.advancesForGlyphIndexes(both, kerned, 2, QRawFont::KernedAdvances);
                it = kerning_.insert(pair, kerned[0].x() - m.advance);
            }
            a += it.value();
        }
        advances_[i] = QPointF(a, 0);
    }
    return true;
}

const WordPainter::GlyphMetrics& WordPainter::MetricsOf(quint32 glyph) {
    if (glyph >= glyphMetrics_.size()) glyphMetrics_.resize(glyph + 1);
    GlyphMetrics& m = glyphMetrics_[glyph];
    if (!m.known) {
        QPointF advance;
        raw_.advancesForGlyphIndexes(&glyph, &advance, 1, QRawFont::LayoutFlags());
        m.advance = advance.x();
        m.box = raw_.boundingRect(glyph);
        m.known = true;
    }
    return m;
}

int WordPainter::Measure(const QString& word) {
    if (!Glyphs(word)) return metrics_->horizontalAdvance(word);
    qreal w = 0;
    for (const QPointF& a : advances_)
        w += a.x();
    return qRound(w);
}

int WordPainter::Width(const platform::Font& font, const QString& word) {
    Use(font);
    Entry* e = Find(word);
    Measured& m = measured_[size_t(measuredNext_)];
    measuredNext_ = (measuredNext_ + 1) % kMeasuredSlots;
    m.word = word;
    m.found = e != nullptr;
    if (e) m.entry = entries_.begin();
    m.made = made_;
    m.dropped = dropped_;
    m.shaped = false;
    if (!e) {
        // As Measure does, with the glyphs kept for drawing.
        if (!Glyphs(word)) return metrics_->horizontalAdvance(word);
        qreal w = 0;
        for (const QPointF& a : advances_)
            w += a.x();
        m.glyphs.swap(glyphs_);
        m.advances.swap(advances_);
        m.shaped = true;
        return qRound(w);
    }
    if (e->width < 0) e->width = Measure(word);
    return e->width;
}

WordPainter::Measured* WordPainter::Recall(const QString& word) {
    if (word.isEmpty()) return nullptr;
    // Words are drawn in the order they were measured: looked for from the one after the word
    // drawn last.
    for (int i = 0; i < kMeasuredSlots; ++i) {
        const int slot = (recallFrom_ + i) % kMeasuredSlots;
        Measured& m = measured_[size_t(slot)];
        if (m.word.constData() == word.constData() && m.word.size() == word.size()) {
            recallFrom_ = (slot + 1) % kMeasuredSlots;
            return &m;
        }
    }
    return nullptr;
}

WordPainter::Entry* WordPainter::FindMeasured(const QString& word, Measured* m) {
    if (!m || limit_ == 0) return Find(word);
    if (m->found && m->dropped == dropped_) {
        entries_.splice(entries_.begin(), entries_, m->entry);
        return &entries_.front();
    }
    if (!m->found && m->made == made_) return nullptr;
    return Find(word);
}

bool WordPainter::Shape(const QString& word, Measured* m) {
    if (m && m->shaped) {
        glyphs_.swap(m->glyphs);
        advances_.swap(m->advances);
        m->shaped = false;
        return true;
    }
    return Glyphs(word);
}

void WordPainter::Begin(platform::Raster& raster, const platform::Font& font) {
    Use(font);
    copying_ = false;
    touchedAll_ = true; // what was there is not known
    rasterSize_ = QSize(raster.Width(), raster.Height());
    ownLine_ = false;
    smallLine_ = false;
    line_ = nullptr;
    if (raster.Empty()) return;
    QImage& image = raster.Image();
    if (image.format() == QImage::Format_RGB32) {
        // Taken before the painter starts, which then draws into this same memory.
        line_ = reinterpret_cast<QRgb*>(image.bits());
        lineStride_ = image.bytesPerLine() / qsizetype(sizeof(QRgb));
        lineWidth_ = image.width();
        lineHeight_ = image.height();
        ownLine_ = own_;
        // With nothing kept each glyph would be drawn twice: Qt's own drawing is cheaper then.
        smallLine_ = small_ && limit_ > 0;
        if (ownLine_ && wordCover_.size() != size_t(lineWidth_) * size_t(lineHeight_))
            wordCover_.assign(size_t(lineWidth_) * size_t(lineHeight_), 0);
    }
    painter_.begin(&image);
    painter_.setFont(qfont_);
    painter_.setPen(platform::ToQColor(font.Color));
}

void WordPainter::BeginOnFill(platform::Raster& raster, const platform::Font& font, int bgr) {
    BeginOnFill(raster, font, bgr, {QRect(0, 0, raster.Width(), raster.Height())});
}

void WordPainter::BeginOnFill(platform::Raster& raster, const platform::Font& font, int bgr,
                              const std::vector<QRect>& notGround) {
    Use(font);
    copying_ = false;
    if (raster.Empty()) return;
    QImage& image = raster.Image();
    const bool whole = std::any_of(notGround.begin(), notGround.end(),
                                   [&](const QRect& r) { return r.contains(image.rect()); });
    if (whole || image.format() != QImage::Format_RGB32) {
        image.fill(platform::ToQColor(bgr)); // also makes the pixels the raster's own
    } else {
        const QRgb c = platform::ToQColor(bgr).rgb();
        uchar* bits = image.bits();
        const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
        for (const QRect& r : notGround)
            FillRows(reinterpret_cast<QRgb*>(bits), stride, r & image.rect(), c);
    }
    if (bgr != pixelsBgr_ || image.height() != pixelsHeight_) {
        // Pixels drawn on another ground or cut at another height are of no use; widths are.
        for (Entry& e : entries_) {
            Entry fresh;
            fresh.word = std::move(e.word);
            fresh.width = e.width;
            fresh.bytes = e.bytes; // what Account takes off
            e = std::move(fresh);
            Account(e);
        }
        pixelsBgr_ = bgr;
        pixelsHeight_ = image.height();
    }
    Begin(raster, font);
    copying_ = line_ && limit_ > 0 && painter_.isActive();
    if (line_) background_ = line_[0];
    inkUnknown_ = false;
    drawn_.clear();
    touched_.clear();
    touchedAll_ = !line_;
}

const std::vector<QRect>& WordPainter::Touched() {
    if (touchedAll_) touched_.assign(1, QRect(QPoint(0, 0), rasterSize_));
    return touched_;
}

void WordPainter::Paint(QPainter& painter, int x, const QString& word, bool shaped) {
    if (!shaped && !Glyphs(word)) {
        if (&painter == &painter_) touchedAll_ = true;
        painter.drawText(x, ascent_, word);
        return;
    }
    if (&painter == &painter_ && ownLine_) {
        Composite(x);
        return;
    }
    if (&painter == &painter_ && smallLine_) {
        Blit(x);
        return;
    }
    if (&painter == &painter_) touchedAll_ = true;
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
    painter.drawGlyphRun(QPointF(x, ascent_), run);
}

void WordPainter::Composite(int x) {
    // Qt fills a word's glyphs as one outline: where two glyphs share a pixel their coverage adds
    // up before it is blended, so it is summed here too.
    const QRect lineRect(0, 0, lineWidth_, lineHeight_);
    QRect covered;
    qreal at = 0;
    for (qsizetype i = 0; i < glyphs_.size(); ++i) {
        // Pen positions are whole 64ths of a pixel; the nearest quarter is taken.
        const qint64 quarters = (qRound64((x + at) * 64) + 8) >> 4;
        at += advances_[i].x();
        const int px = int(quarters >> 2);
        const Mask& m = MaskFor(glyphs_[i], int(quarters & 3));
        const QRect placed = m.rect.translated(px, ascent_);
        const QRect r = placed & lineRect;
        if (r.isEmpty()) continue;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const uchar* src = m.cover.data() + qsizetype(y - placed.top()) * placed.width() +
                               (r.left() - placed.left());
            AddCover(wordCover_.data() + qsizetype(y) * lineWidth_ + r.left(), src, r.width());
        }
        covered |= r;
    }
    if (covered.isEmpty()) return;
    Touch(covered.left(), covered.top(), covered.right(), covered.bottom());
    // While the words' ink is followed, the line holds the ground but where it is, and the
    // word's own box was noted last: a word meeting no other's ink lies wholly on the ground,
    // where the blend's result for each coverage can be looked up.
    bool onGround = false;
    if (copying_ && !inkUnknown_ && !drawn_.empty()) {
        onGround = std::none_of(drawn_.begin(), std::prev(drawn_.end()),
                                [&](const QRect& r) { return r.intersects(covered); });
        drawn_.back() |= covered; // a mask's ink may pass the font's box
    }
    if (onGround) {
        if (!rampKnown_ || rampInk_ != colour_ || rampGround_ != background_) {
            for (uint c = 0; c < 256; ++c)
                ramp_[c] = ByteMul(colour_, c) + ByteMul(background_, 255 - c);
            rampInk_ = colour_;
            rampGround_ = background_;
            rampKnown_ = true;
        }
        for (int y = covered.top(); y <= covered.bottom(); ++y)
            RampCover(line_ + qsizetype(y) * lineStride_ + covered.left(),
                      wordCover_.data() + qsizetype(y) * lineWidth_ + covered.left(),
                      covered.width(), ramp_.data());
        return;
    }
    for (int y = covered.top(); y <= covered.bottom(); ++y)
        BlendCover(line_ + qsizetype(y) * lineStride_ + covered.left(),
                   wordCover_.data() + qsizetype(y) * lineWidth_ + covered.left(), covered.width(),
                   colour_);
}

void WordPainter::Blit(int x) {
    qreal at = 0;
    for (qsizetype i = 0; i < glyphs_.size(); ++i) {
        // Qt places a glyph at whole 64ths of a pixel, at the pixel below and one of five
        // phases: the 64ths past it, plus one, in sixteenths.
        const qint64 fixed = qRound64((x + at) * 64);
        at += advances_[i].x();
        const int px = int(fixed >> 6);
        const int phase = int(((fixed & 63) + 1) >> 4);
        const Mask& m = MaskFor(glyphs_[i], phase);
        const QRect placed = m.rect.translated(px, ascent_);
        const QRect r = placed & QRect(0, 0, lineWidth_, lineHeight_);
        if (r.isEmpty()) continue;
        Touch(r.left(), r.top(), r.right(), r.bottom());
        // Glyph after glyph over what is there, as Qt blends each.
        kBlendRows(line_ + qsizetype(r.top()) * lineStride_ + r.left(), lineStride_,
                   m.cover.data() + qsizetype(r.top() - placed.top()) * placed.width() +
                       (r.left() - placed.left()),
                   placed.width(), r.width(), r.height(), colour_);
    }
}

void WordPainter::RenderMask(Mask& m, quint32 glyph, int phase) {
    const QRectF box = raw_.boundingRect(glyph);
    QGlyphRun run;
    run.setRawFont(raw_);
    run.setGlyphIndexes({glyph});
    run.setPositions({QPointF(0, 0)});
    for (int margin = 2;; margin *= 2) {
        const int left = qFloor(box.left()) - margin, top = qFloor(box.top()) - margin;
        const int w = qCeil(box.right()) + margin + 1 - left;
        const int h = qCeil(box.bottom()) + margin + 1 - top;
        if (maskCanvas_.width() < w || maskCanvas_.height() < h)
            maskCanvas_ = QImage(std::max(w, maskCanvas_.width()),
                                 std::max(h, maskCanvas_.height()), QImage::Format_RGB32);
        // White on black: each channel is the coverage Qt blends with.
        maskCanvas_.fill(Qt::black);
        {
            QPainter p(&maskCanvas_);
            p.setPen(Qt::white);
            // Large glyphs at quarters of a pixel; small ones at a 64th of Qt's phase.
            const qreal offset = own_ ? phase / 4.0 : (phase == 0 ? 0 : 16 * phase - 1) / 64.0;
            p.drawGlyphRun(QPointF(-left + offset, -top), run);
        }
        int x0 = w, x1 = -1, y0 = h, y1 = -1;
        for (int y = 0; y < h; ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(maskCanvas_.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                if (qBlue(row[x]) == 0) continue;
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = y;
            }
        }
        const bool cut = x1 >= 0 && (x0 == 0 || y0 == 0 || x1 == w - 1 || y1 == h - 1);
        if (cut && margin < 256) continue; // the ink ran past the font's box: more room
        m.cover.clear();
        if (x1 < 0) {
            m.rect = QRect();
            return;
        }
        // Small glyphs are blended four pixels at a time: their rows are padded with nothing.
        const int pad = own_ ? 0 : (4 - (x1 - x0 + 1) % 4) % 4;
        m.rect = QRect(QPoint(x0 + left, y0 + top), QPoint(x1 + pad + left, y1 + top));
        m.cover.reserve(size_t(m.rect.width()) * size_t(m.rect.height()));
        for (int y = y0; y <= y1; ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(maskCanvas_.constScanLine(y));
            for (int x = x0; x <= x1; ++x)
                m.cover.push_back(uchar(qBlue(row[x])));
            m.cover.insert(m.cover.end(), size_t(pad), 0);
        }
        return;
    }
}

const WordPainter::Mask& WordPainter::MaskFor(quint32 glyph, int phase) {
    const quint64 key = quint64(glyph) << 3 | quint64(phase);
    MaskSlot& slot = maskSlots_[(key * 0x9E3779B97F4A7C15ull) >> (64 - kMaskSlotBits)];
    if (limit_ > 0) {
        if (slot.mask && slot.key == key) {
            slot.mask->used = true;
            return *slot.mask;
        }
        auto it = maskIndex_.find(key);
        if (it != maskIndex_.end()) {
            Mask& m = *it.value();
            m.used = true;
            slot = {key, &m};
            return m;
        }
    }
    Mask m;
    m.key = key;
    RenderMask(m, glyph, phase);
    m.bytes = kMaskBytes + m.cover.size();
    if (m.bytes > limit_ / 2) {
        loose_ = std::move(m);
        return loose_;
    }
    TrimMasks(m.bytes);
    maskBytes_ += m.bytes;
    masks_.push_front(std::move(m));
    maskIndex_.insert(key, masks_.begin());
    slot = {key, &masks_.front()};
    return masks_.front();
}

void WordPainter::TrimMasks(size_t room) {
    while (maskBytes_ + room > limit_ / 2 && !masks_.empty()) {
        Mask& last = masks_.back();
        if (last.used) {
            // Used since it was last passed: it gets another round.
            last.used = false;
            masks_.splice(masks_.begin(), masks_, std::prev(masks_.end()));
            continue;
        }
        MaskSlot& slot = maskSlots_[(last.key * 0x9E3779B97F4A7C15ull) >> (64 - kMaskSlotBits)];
        if (slot.mask == &last) slot = {};
        maskBytes_ -= last.bytes;
        maskIndex_.remove(last.key);
        masks_.pop_back();
    }
}

void WordPainter::Place(Entry& e) {
    e.placed = true;
    e.copyable = true;
    const QRect band(-(1 << 20), 0, 1 << 21, pixelsHeight_);
    if (Glyphs(e.word)) {
        e.ink = GlyphInk(e.width);
        return;
    }
    // The full layout may take other fonts: the word drawn alone with room on both sides, white
    // on black so that every pixel it touches shows.
    const int pad = metrics_->height() + 2;
    const int width = std::max(0, e.width) + 2 * pad;
    QImage area(width, pixelsHeight_, QImage::Format_RGB32);
    area.fill(Qt::black);
    {
        QPainter p(&area);
        p.setFont(qfont_);
        p.setPen(Qt::white);
        Paint(p, pad, e.word);
    }
    const QRect ink = Footprint(area, qRgb(0, 0, 0));
    e.copyable = !ink.isValid() || (ink.left() > 1 && ink.right() < width - 2);
    // A pixel more on each side, for the background round the ink that Keep looks for.
    e.ink = ink.isValid() ? ink.adjusted(-1, -1, 1, 1).translated(-pad, 0) & band : QRect();
}

QRect WordPainter::GlyphInk(int width) {
    // The glyphs' boxes from the font, with room for smoothing and hinting.
    QRectF box;
    qreal at = 0;
    for (qsizetype i = 0; i < glyphs_.size(); ++i) {
        box |= MetricsOf(glyphs_[i]).box.translated(at, ascent_);
        at += advances_[i].x();
    }
    QRect ink = box.toAlignedRect().adjusted(-1, -1, 1, 1);
    // Lines under or through the word run along its advance.
    if (qfont_.underline() || qfont_.strikeOut()) ink |= QRect(-2, 0, width + 4, pixelsHeight_);
    return ink & QRect(-(1 << 20), 0, 1 << 21, pixelsHeight_);
}

bool WordPainter::FirstSight(const QString& word) {
    if (seen_.empty()) seen_.assign(kSeenSlots, 0);
    const size_t hash = qHash(word);
    const quint32 tag = quint32(quint64(hash) >> 32) | 1;
    quint32& slot = seen_[hash & (kSeenSlots - 1)];
    if (slot == tag) return false;
    slot = tag;
    // It remembers about as many words as the cache holds, as entries made on sight did: with
    // large words the cache holds few, and words met again after long would push out those
    // that recur. Half full, it would soon take most words for met.
    if (++seenCount_ > std::clamp(entries_.size(), size_t(256), kSeenSlots / 2)) {
        std::fill(seen_.begin(), seen_.end(), 0);
        seenCount_ = 0;
    }
    return true;
}

void WordPainter::Keep(Entry& e, int x) {
    const QRect at = e.ink.translated(x, 0);
    // Every pixel on the rectangle's edge is background, so the ink did not run out of it (an
    // edge on the raster's own edge is cut there anyway).
    const auto plain = [&](int x0, int y0, int dx, int dy, int n) {
        for (int i = 0; i < n; ++i)
            if (line_[qsizetype(y0 + i * dy) * lineStride_ + x0 + qsizetype(i) * dx] != background_)
                return false;
        return true;
    };
    const bool inside =
        (at.top() == 0 || plain(at.left(), at.top(), 1, 0, at.width())) &&
        (at.bottom() == pixelsHeight_ - 1 || plain(at.left(), at.bottom(), 1, 0, at.width())) &&
        plain(at.left(), at.top(), 0, 1, at.height()) &&
        plain(at.right(), at.top(), 0, 1, at.height());
    if (!inside) {
        e.copyable = false;
        inkUnknown_ = true;
        return;
    }
    e.kept = true;
    // The edges just checked are background on the line already: only what they enclose is kept.
    const QRect inner =
        at.adjusted(1, at.top() == 0 ? 0 : 1, -1, at.bottom() == pixelsHeight_ - 1 ? 0 : -1);
    if (inner.isEmpty() || size_t(inner.width()) * size_t(inner.height()) > limit_ / 8)
        return; // drawn each time
    e.pixelsAt = inner.topLeft() - at.topLeft();
    // Smoothed text on a plain ground has few colours: a table of them takes a quarter of the
    // memory. Copying back through it gives the same pixels.
    const int w = inner.width(), h = inner.height();
    std::vector<uchar> indices(size_t(w) * size_t(h));
    std::vector<QRgb> table;
    constexpr int kSlots = 1024; // open addressing, pixel -> index
    QRgb keys[kSlots];
    int values[kSlots];
    std::fill(values, values + kSlots, -1);
    bool fits = true;
    for (int y = 0; y < h && fits; ++y) {
        const QRgb* src = line_ + qsizetype(inner.top() + y) * lineStride_ + inner.left();
        uchar* dst = indices.data() + size_t(y) * size_t(w);
        for (int i = 0; i < w; ++i) {
            const QRgb c = src[i];
            unsigned k = (c * 2654435761u) >> 22;
            while (values[k] >= 0 && keys[k] != c)
                k = (k + 1) & (kSlots - 1);
            if (values[k] < 0) {
                if (table.size() == 256) {
                    fits = false;
                    break;
                }
                keys[k] = c;
                values[k] = int(table.size());
                table.push_back(c);
            }
            dst[i] = uchar(values[k]);
        }
    }
    e.pixelsSize = inner.size();
    if (fits) {
        e.colourCount = int(table.size());
        e.store.resize(table.size() + (indices.size() + 3) / 4);
        std::copy(table.begin(), table.end(), e.store.begin());
        std::memcpy(e.store.data() + table.size(), indices.data(), indices.size());
    } else {
        e.colourCount = 0;
        e.store.resize(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            std::copy_n(line_ + qsizetype(inner.top() + y) * lineStride_ + inner.left(), w,
                        e.store.data() + size_t(y) * size_t(w));
    }
    Account(e);
}

void WordPainter::Copy(const Entry& e, QPoint at) {
    const int w = e.pixelsSize.width(), h = e.pixelsSize.height();
    Touch(at.x(), at.y(), at.x() + w - 1, at.y() + h - 1);
    if (e.colourCount > 0) {
        const QRgb* table = e.store.data();
        const uchar* src = reinterpret_cast<const uchar*>(table + e.colourCount);
        for (int y = 0; y < h; ++y, src += w) {
            QRgb* dst = line_ + qsizetype(at.y() + y) * lineStride_ + at.x();
            // Four at a time: the loop's speed then hangs less on where its code falls.
            int i = 0;
            for (; i + 4 <= w; i += 4) {
                const QRgb p0 = table[src[i]], p1 = table[src[i + 1]];
                const QRgb p2 = table[src[i + 2]], p3 = table[src[i + 3]];
                dst[i] = p0;
                dst[i + 1] = p1;
                dst[i + 2] = p2;
                dst[i + 3] = p3;
            }
            for (; i < w; ++i)
                dst[i] = table[src[i]];
        }
        return;
    }
    for (int y = 0; y < h; ++y)
        std::copy_n(e.store.data() + size_t(y) * size_t(w), w,
                    line_ + qsizetype(at.y() + y) * lineStride_ + at.x());
}

void WordPainter::Draw(int x, const QString& word) {
    touchedLeft_ = touchedTop_ = std::numeric_limits<int>::max();
    touchedRight_ = touchedBottom_ = -1;
    DrawWord(x, word);
    if (touchedRight_ >= touchedLeft_ && !touchedAll_)
        touched_.push_back(
            QRect(QPoint(touchedLeft_, touchedTop_), QPoint(touchedRight_, touchedBottom_)));
}

void WordPainter::DrawWord(int x, const QString& word) {
    if (!painter_.isActive() || word.isEmpty()) return;
    Measured* measured = Recall(word);
    Entry* e = copying_ && !inkUnknown_ ? FindMeasured(word, measured) : nullptr;
    if (copying_ && !inkUnknown_ && !e) {
        // Most words of a book come once in a long while: met for the first time lately, a word
        // is drawn without an entry, only its ink noted; met again, it has one.
        const bool first = FirstSight(word);
        if (first && Shape(word, measured)) {
            qreal w = 0;
            for (const QPointF& a : advances_)
                w += a.x();
            const QRect ink = GlyphInk(qRound(w)).translated(x, 0);
            if (!ink.isEmpty()) {
                drawn_.push_back(ink);
                Paint(painter_, x, word, true);
            }
            Trim(); // for the glyph masks taken
            return;
        }
        e = Make(word);
        e->drawn = !first;
    }
    if (!e) {
        Paint(painter_, x, word, Shape(word, measured));
        Trim(); // for the glyph masks taken
        return;
    }
    if (e->width < 0) e->width = Measure(word);
    if (!e->placed) Place(*e);
    const QRect ink = e->ink.translated(x, 0);
    if (!e->copyable) {
        inkUnknown_ = true;
        Paint(painter_, x, word);
        Trim();
        return;
    }
    if (ink.isEmpty()) {
        Trim();
        return; // no pixel to change
    }
    const bool meets = std::any_of(drawn_.begin(), drawn_.end(),
                                   [&](const QRect& r) { return r.intersects(ink); });
    drawn_.push_back(ink);
    // A word cut by the line's ends is drawn, as is one whose ink meets ink already there.
    const bool alone = !meets && ink.left() >= 0 && ink.right() < lineWidth_;
    if (alone && !e->pixelsSize.isEmpty()) {
        Copy(*e, ink.topLeft() + e->pixelsAt);
    } else {
        Paint(painter_, x, word);
        // Pixels are kept the second time a word is drawn alone, not for words met once.
        if (alone && !e->kept && std::exchange(e->drawn, true)) Keep(*e, x);
    }
    Trim();
}

void WordPainter::End() {
    if (painter_.isActive()) painter_.end();
    copying_ = false;
    ownLine_ = false;
    smallLine_ = false;
    line_ = nullptr;
}

WordPainter::Entry* WordPainter::Find(const QString& word) {
    if (limit_ == 0) return nullptr;
    auto it = index_.find(word);
    if (it == index_.end()) return nullptr;
    entries_.splice(entries_.begin(), entries_, it.value());
    return &entries_.front();
}

WordPainter::Entry* WordPainter::Make(const QString& word) {
    made_ += 1;
    entries_.emplace_front();
    entries_.front().word = word;
    index_.insert(word, entries_.begin());
    Account(entries_.front());
    return &entries_.front();
}

void WordPainter::Account(Entry& e) {
    bytes_ -= e.bytes;
    e.bytes = EntryBytes(e.word) + e.store.size() * sizeof(QRgb);
    bytes_ += e.bytes;
}

void WordPainter::Trim() {
    while (bytes_ + maskBytes_ > limit_ && !entries_.empty()) {
        bytes_ -= entries_.back().bytes;
        index_.remove(entries_.back().word);
        entries_.pop_back();
        dropped_ += 1;
    }
}

void WordPainter::Clear() {
    ForgetWords(); // the measured glyphs were another font's
    pixelsBgr_ = -1;
    masks_.clear();
    maskIndex_.clear();
    maskSlots_.fill({});
    maskBytes_ = 0;
}

void WordPainter::ForgetWords() {
    entries_.clear();
    dropped_ += 1;
    for (Measured& m : measured_)
        m = Measured();
    index_.clear();
    seen_.clear();
    seenCount_ = 0;
    bytes_ = 0;
}

void WordPainter::SetCacheLimit(size_t bytes) {
    limit_ = bytes;
    TrimMasks(0);
    Trim();
}
