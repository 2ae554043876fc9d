// SPDX-License-Identifier: GPL-3.0-or-later
// The target merged behind the text of the scrolling strip: a copy of the page in which the
// target covers only background pixels, for the smooth scroll to copy into the window.
#include "pace/overlay.h"

namespace pace {

void MergeTargetInto(platform::Raster& overlay, const platform::Raster& page,
                     const platform::Raster& target, int x0, int y0, int textColor) {
    overlay.SetSize(page.Width(), page.Height());
    overlay.Draw(0, 0, page);
    if (target.Empty()) return;
    const int key = target.Pixel(0, target.Height() - 1);
    for (int c = 0; c < target.Width(); ++c) {
        for (int r = 0; r < target.Height(); ++r) {
            const int p = overlay.Pixel(x0 + c, y0 + r);
            if (p < 0) continue; // outside the page
            const int q = target.Pixel(c, r);
            if (p != textColor && q != key) overlay.SetPixel(x0 + c, y0 + r, q);
        }
    }
}

platform::Raster TargetRaster(const QImage& picture, int width, int height) {
    platform::Raster r;
    if (picture.isNull() || width <= 0 || height <= 0) return r;
    // The control shows its picture stretched; merge what it shows.
    if (picture.width() == width && picture.height() == height)
        r.Assign(picture);
    else
        r.Assign(picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    return r;
}

} // namespace pace
