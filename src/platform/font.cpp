// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/font.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <tuple>

#include "platform/color.h"

namespace platform {

int Font::Size() const {
    // Height = -Size * 96 / 72, rounded as the integer muldiv of the stored format does.
    const int h = Height < 0 ? -Height : Height;
    return (h * 72 + 48) / 96;
}

void Font::SetSize(int points) {
    // Adding half the divisor rounds to the nearest pixel: 18 points give (1728 + 36) / 72 = 24,
    // stored as -24, which Size reads back as 18.
    Height = -((points * 96 + 36) / 72);
}

QFont Font::ToQFont() const {
    QFont f(Name);
    int px = Height < 0 ? -Height : Height * 4 / 5; // positive height includes internal leading
    if (px < 1) px = 1;
    if (px > 2000) px = 2000;
    f.setPixelSize(px);
    f.setBold(Bold);
    f.setItalic(Italic);
    f.setUnderline(Underline);
    f.setStrikeOut(StrikeOut);
    if (Pitch == 2) f.setFixedPitch(true);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

void Font::AssignFrom(const QFont& f) {
    Name = f.family();
    // A QFont holds either a pixel or a point size and reports -1 for the other; with neither
    // above zero, Height stays.
    if (f.pixelSize() > 0)
        Height = -f.pixelSize();
    else if (f.pointSize() > 0)
        SetSize(f.pointSize());
    Bold = f.bold();
    Italic = f.italic();
    Underline = f.underline();
    StrikeOut = f.strikeOut();
}

QString NearestStyle(const QString& family, int weight, bool italic) {
    QString best;
    std::tuple<bool, int, qsizetype> bestScore{true, 0, 0};
    for (const QString& style : QFontDatabase::styles(family)) {
        // The font rather than QFontDatabase::italic, which does not count an oblique style.
        const QFont f = QFontDatabase::font(family, style, 12);
        const std::tuple<bool, int, qsizetype> score{f.italic() != italic,
                                                     std::abs(f.weight() - weight), style.size()};
        if (best.isEmpty() || score < bestScore) {
            best = style;
            bestScore = score;
        }
    }
    return best;
}

int ButtonFaceColor() {
    // The colour of the panels the pictures lie on, which Qt calls the window's.
    if (qGuiApp) return FromQColor(QGuiApplication::palette().color(QPalette::Window));
    return 0xF0F0F0;
}

FontConfigAhead::FontConfigAhead() : loading_([] { FcInit(); }) {}

void FontConfigAhead::Wait() {
    if (loading_.joinable()) loading_.join();
}

} // namespace platform
