#pragma once
#include "platform/raster.h"

// The pictures of the window's design, drawn by the program itself.
platform::Raster MakeOpenGlyph();              // the open button, 64 x 64
platform::Raster MakeStartGlyph(bool running); // 70 x 70: running shows "stop", stopped "play"
platform::Raster MakeDialFace();               // 113 x 401, scale reads 400 - distance to pivot
platform::Raster MakeDialBase();               // 113 x 46
platform::Raster MakeBuiltInTarget();          // 65 x 65: navy disc, dark red ring, black
