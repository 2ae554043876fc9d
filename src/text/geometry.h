// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include "settings/settings.h"

// The arithmetic of the output field, kept apart from the window so it can be checked with any
// line height. All divisions truncate toward zero.

// A run of ordinary Russian prose, exactly 255 characters long; its measured width tells how many
// characters of running text fill a line.
extern const QString GeometrySample;
constexpr int GeometrySampleLength = 255;

// LineTable has 256 slots and the line counter is 8 bits: a screen of 256 lines would wrap the
// counter before it ever reached the end of the screen. The scrolling strip needs one slot more
// than it shows (the line entering below while the top one is still being read).
constexpr int MaxLinesPage = 255;
constexpr int MaxLinesScroll = 255;

// A lines limit below 1 counts as 1.
inline int EffectiveLinesLimit(int linesLimit) {
    return linesLimit < 1 ? 1 : linesLimit;
}

// Keeps the spacing and the margins within the field: an interval over a third of the height
// becomes height / lines limit, a margin over half its extent becomes a quarter of it (both only
// for a field over 14 pixels); negative values become 0.
void ClampPole(TPole& pole, int poleWidth, int poleHeight, int linesLimit);

// Characters of running text in a field of this width, from the sample's measured width.
int CharsPerLineFor(int poleWidth, int sampleWidth);

struct LineLayout {
    int LinePitch = 0;
    int LinesFit = 0;
    int LinesOnScreen = 0;
    int FirstLineTop = 0;
};

// Line pitch, lines that fit, lines shown and the top of the first line, for a field of
// poleHeight with already clamped margins. Scrolling mode counts one line more (the strip runs
// under the bottom margin); with fewer lines than fit, a page moves down and a strip spreads out.
LineLayout LayOutLines(int poleHeight, const TPole& pole, int borderTop, int lineHeight,
                       int regimSkrol, int linesLimit);
