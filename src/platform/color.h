// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QColor>
#include <QRgb>

namespace platform {

// Colours are kept as the settings file stores them: 0x00BBGGRR, red in the low byte.
inline QRgb ToQRgb(int bgr) {
    return qRgb(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}
inline int FromQRgb(QRgb rgb) {
    return qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16);
}
inline QColor ToQColor(int bgr) {
    return QColor(ToQRgb(bgr));
}
inline int FromQColor(const QColor& c) {
    return FromQRgb(c.rgb());
}

// Named colours of the program.
constexpr int clBlack = 0x000000;
constexpr int clMaroon = 0x000080; // 128: dark red
constexpr int clLime = 0x00FF00;   // 65280
constexpr int clNavy = 0x800000;   // 8388608: dark blue
constexpr int clWhite = 0xFFFFFF;
constexpr int clSilver = 0xC0C0C0;
constexpr int clGray = 0x808080;
constexpr int clYellow = 0x00FFFF;

// The desktop's button-face colour, as 0x00BBGGRR.
int ButtonFaceColor();

} // namespace platform
