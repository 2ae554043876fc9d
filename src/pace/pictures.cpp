// SPDX-License-Identifier: GPL-3.0-or-later
#include "pace/pictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdint>

#include "platform/color.h"

using platform::Raster;

namespace {

QColor Rgb(int r, int g, int b) {
    return QColor(r, g, b);
}

} // namespace

namespace {

// A picture of side x height logical pixels at a device pixel ratio: a painter on it draws in
// logical pixels, at the ratio's resolution.
QImage Canvas(int width, int height, qreal ratio, QImage::Format format) {
    QImage img(int(std::ceil(width * ratio)), int(std::ceil(height * ratio)), format);
    img.setDevicePixelRatio(ratio);
    return img;
}

// A button's picture lies on the button, whatever colour the desktop gives that: its ground is
// transparent.
QImage GlyphCanvas(int side, qreal ratio) {
    QImage img = Canvas(side, side, ratio, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

Raster AsRaster(QImage image) {
    Raster r;
    r.Image() = std::move(image);
    return r;
}

} // namespace

QImage DrawOpenGlyph(qreal ratio) {
    QImage img = GlyphCanvas(64, ratio);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // An open folder with a sheet of text coming out of it.
    p.setPen(QPen(Rgb(120, 90, 20), 2));
    p.setBrush(Rgb(230, 190, 80));
    p.drawRoundedRect(QRectF(6, 16, 50, 38), 3, 3);
    p.setBrush(Qt::white);
    p.setPen(QPen(Rgb(90, 90, 90), 1.5));
    p.drawRect(QRectF(16, 6, 32, 36));
    p.setPen(QPen(Rgb(30, 110, 30), 2));
    for (int y = 13; y <= 34; y += 5)
        p.drawLine(21, y, 43, y);
    p.setPen(QPen(Rgb(120, 90, 20), 2));
    p.setBrush(Rgb(250, 210, 100));
    QPolygonF front;
    front << QPointF(4, 28) << QPointF(60, 28) << QPointF(54, 56) << QPointF(8, 56);
    p.drawPolygon(front);
    p.end();
    return img;
}

Raster MakeOpenGlyph() {
    return AsRaster(DrawOpenGlyph(1));
}

QImage DrawStartGlyph(bool running, qreal ratio) {
    QImage img = GlyphCanvas(70, ratio);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Rgb(60, 60, 60), 2));
    p.setBrush(running ? Rgb(200, 40, 30) : Rgb(30, 160, 40));
    p.drawEllipse(QRectF(4, 4, 62, 62));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    if (running) {
        // While reading runs the button offers to stop it.
        p.drawRect(QRectF(22, 22, 26, 26));
    } else {
        QPolygonF play;
        play << QPointF(26, 18) << QPointF(52, 35) << QPointF(26, 52);
        p.drawPolygon(play);
    }
    p.end();
    return img;
}

Raster MakeStartGlyph(bool running) {
    return AsRaster(DrawStartGlyph(running, 1));
}

QImage DrawDialFace(qreal ratio) {
    // The scale reads 400 minus the distance from the pivot (56, 397) along the upright rod, so
    // the reading v stands at row v - 3.
    QImage img = Canvas(113, 401, ratio, QImage::Format_RGB32);
    img.fill(Rgb(72, 40, 20));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The wooden case narrowing to the top, and the cream face plate in it.
    QPolygonF kase;
    kase << QPointF(38, 0) << QPointF(75, 0) << QPointF(112, 400) << QPointF(0, 400);
    p.setPen(Qt::NoPen);
    p.setBrush(Rgb(120, 70, 35));
    p.drawPolygon(kase);
    QPolygonF face;
    face << QPointF(26, 2) << QPointF(87, 2) << QPointF(100, 356) << QPointF(13, 356);
    p.setBrush(Rgb(238, 226, 196));
    p.drawPolygon(face);

    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor ink = Rgb(40, 30, 20);
    for (int v = 10; v <= 350; v += 5) {
        const int y = v - 3;
        const bool major = v % 20 == 0;
        const bool middle = v % 10 == 0;
        const int len = major ? 9 : middle ? 6 : 3;
        p.setPen(ink);
        p.drawLine(50 - len, y, 49, y);
        p.drawLine(63, y, 62 + len, y);
        if (major) {
            const QString label = QString::number(v);
            const QRect box(14, y - 6, 26, 12);
            p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, label);
            p.drawText(QRect(73, y - 6, 26, 12), Qt::AlignLeft | Qt::AlignVCenter, label);
        }
    }
    p.end();
    return img;
}

Raster MakeDialFace() {
    return AsRaster(DrawDialFace(1));
}

QImage DrawDialBase(qreal ratio) {
    QImage img = Canvas(113, 46, ratio, QImage::Format_RGB32);
    img.fill(Rgb(72, 40, 20));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPolygonF base;
    base << QPointF(8, 2) << QPointF(105, 2) << QPointF(113, 46) << QPointF(0, 46);
    p.setPen(QPen(Rgb(40, 20, 10), 1));
    p.setBrush(Rgb(96, 52, 24));
    p.drawPolygon(base);
    p.setPen(QPen(Rgb(170, 120, 70), 1));
    p.drawLine(QPointF(9, 3), QPointF(104, 3));
    // The pivot's cap.
    p.setBrush(Rgb(190, 170, 120));
    p.setPen(QPen(Rgb(60, 50, 30), 1));
    p.drawEllipse(QPointF(56, 42), 5, 5);
    p.end();
    return img;
}

Raster MakeDialBase() {
    return AsRaster(DrawDialBase(1));
}

Raster MakeBuiltInTarget() {
    // Only three exact colours, so recolouring by value finds every rim and disc pixel.
    Raster r(65, 65);
    r.BrushColor = platform::clBlack;
    r.FillRect(0, 0, 65, 65);
    // The fixed seed gives the same specks on every run; changing the loop order would rearrange
    // them.
    uint32_t seed = 12345;
    auto rnd = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int y = 0; y < 65; ++y) {
        for (int x = 0; x < 65; ++x) {
            const double d = std::hypot(x - 32, y - 32);
            if (d <= 25.5) {
                r.SetPixel(x, y, platform::clNavy);
            } else if (d <= 28.0) {
                r.SetPixel(x, y, platform::clMaroon);
            } else if (d <= 33.0) {
                // Specks thin out towards the outer edge.
                const double keep = (33.0 - d) / 5.0;
                // At d = 30.5 keep is 0.5, so about a quarter of the pixels are coloured; at 33
                // none are.
                if (rnd() < keep * keep * 0x7FFF) r.SetPixel(x, y, platform::clMaroon);
            }
        }
    }
    return r;
}

QImage DrawBuiltInTarget(int side, qreal ratio, int rim, int centre) {
    // The disc, the ring and the thinning specks of the 65-pixel target, each device pixel
    // judged by where its centre lies, so the edges are as fine as the screen.
    QImage img = Canvas(side, side, ratio, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    const QRgb disc = platform::ToQRgb(centre);
    const QRgb ring = platform::ToQRgb(rim);
    const double scale = 65.0 / (side * ratio); // target pixels per device pixel
    uint32_t seed = 12345;
    auto rnd = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const double d = std::hypot((x + 0.5) * scale - 32.5, (y + 0.5) * scale - 32.5);
            if (d <= 25.5) {
                line[x] = disc;
            } else if (d <= 28.0) {
                line[x] = ring;
            } else if (d <= 33.0) {
                const double keep = (33.0 - d) / 5.0;
                if (rnd() < keep * keep * 0x7FFF) line[x] = ring;
            }
        }
    }
    return img;
}
