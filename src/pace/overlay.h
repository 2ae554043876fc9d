// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>

#include "platform/raster.h"

namespace pace {

// Rebuilds overlay as a copy of page with the target placed at (x0, y0) behind the text: a
// target pixel lands only where the page is not exactly textColor, and never when it has the
// target's transparent colour (its bottom-left pixel). Pixels off the page are dropped.
void MergeTargetInto(platform::Raster& overlay, const platform::Raster& page,
                     const platform::Raster& target, int x0, int y0, int textColor);

// The target picture as a raster of the control's size, as the control shows it (stretched).
platform::Raster TargetRaster(const QImage& picture, int width, int height);

} // namespace pace
