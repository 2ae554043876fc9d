// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>

#include "platform/raster.h"

// The pictures of the window's design, drawn by the program itself.
platform::Raster MakeOpenGlyph();              // the open button, 64 x 64
platform::Raster MakeStartGlyph(bool running); // 70 x 70: running shows "stop", stopped "play"
platform::Raster MakeDialFace();               // 113 x 401, scale reads 400 - distance to pivot
platform::Raster MakeDialBase();               // 113 x 46
platform::Raster MakeBuiltInTarget();          // 65 x 65: navy disc, dark red ring, black

// The same pictures drawn at a device pixel ratio (a 200 % screen: 2), in logical pixels of the
// sizes above; the buttons' grounds are transparent.
QImage DrawOpenGlyph(qreal ratio);
QImage DrawStartGlyph(bool running, qreal ratio);
QImage DrawDialFace(qreal ratio);
QImage DrawDialBase(qreal ratio);
// The built-in target at the given side in logical pixels, rim and centre in 0x00BBGGRR, on a
// transparent ground.
QImage DrawBuiltInTarget(int side, qreal ratio, int rim, int centre);
