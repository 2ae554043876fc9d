// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "pace/overlay.h"
#include "platform/color.h"

using pace::MergeTargetInto;
using platform::Raster;

namespace {

constexpr int Back = platform::clBlack;
constexpr int Text = platform::clLime;
constexpr int Key = 0x102030; // the target's transparent colour
constexpr int Ring = platform::clMaroon;

// A 20 x 10 page of background with a vertical text stroke at x = 5.
Raster MakePage(int back = Back) {
    Raster page(20, 10);
    page.BrushColor = back;
    page.FillRect(0, 0, 20, 10);
    for (int y = 0; y < 10; ++y)
        page.SetPixel(5, y, Text);
    return page;
}

// A 6 x 6 target: its transparent colour everywhere (bottom-left included) except a ring colour
// in the rows 1 to 4 of the columns 1 to 4.
Raster MakeTarget() {
    Raster t(6, 6);
    t.BrushColor = Key;
    t.FillRect(0, 0, 6, 6);
    for (int x = 1; x <= 4; ++x)
        for (int y = 1; y <= 4; ++y)
            t.SetPixel(x, y, Ring);
    return t;
}

} // namespace

TEST(MergeTarget, TargetGoesBehindTextAndLeavesItsTransparentColourOut) {
    const Raster page = MakePage();
    Raster overlay;
    MergeTargetInto(overlay, page, MakeTarget(), 3, 2, Text);
    ASSERT_EQ(overlay.Width(), 20);
    ASSERT_EQ(overlay.Height(), 10);
    for (int x = 0; x < 20; ++x) {
        for (int y = 0; y < 10; ++y) {
            const bool inRing = x >= 4 && x <= 7 && y >= 3 && y <= 6;
            const int want = x == 5 ? Text : inRing ? Ring : Back;
            EXPECT_EQ(overlay.Pixel(x, y), want) << x << "," << y;
        }
    }
    // The page itself is not touched.
    EXPECT_EQ(page.Pixel(4, 3), Back);
}

TEST(MergeTarget, OnlyTheExactTextColourIsKept) {
    Raster page = MakePage();
    page.SetPixel(4, 3, 0x00FE00); // a shade next to lime counts as background
    Raster overlay;
    MergeTargetInto(overlay, page, MakeTarget(), 3, 2, Text);
    EXPECT_EQ(overlay.Pixel(4, 3), Ring);
}

TEST(MergeTarget, ClippedAtThePageEdges) {
    const Raster page = MakePage();
    Raster overlay;
    // Half off the left edge and off the bottom: columns 3.. and rows ..3 of the target land.
    MergeTargetInto(overlay, page, MakeTarget(), -3, 6, Text);
    EXPECT_EQ(overlay.Pixel(0, 7), Ring); // target column 3, row 1
    EXPECT_EQ(overlay.Pixel(1, 9), Ring); // target column 4, row 3
    EXPECT_EQ(overlay.Pixel(2, 7), Back); // target column 5 is transparent
    EXPECT_EQ(overlay.Pixel(0, 6), Back); // target row 0 is transparent
    EXPECT_EQ(overlay.Width(), 20);
    EXPECT_EQ(overlay.Height(), 10);
}

TEST(MergeTarget, WindowColourEqualToTextColourHidesTheTarget) {
    const Raster page = MakePage(Text);
    Raster overlay;
    MergeTargetInto(overlay, page, MakeTarget(), 3, 2, Text);
    EXPECT_EQ(overlay.Image(), page.Image());
}

TEST(MergeTarget, OverlayIsRebuiltFromThePageEveryTime) {
    Raster overlay(40, 40);
    overlay.BrushColor = platform::clWhite;
    overlay.FillRect(0, 0, 40, 40);
    const Raster page = MakePage();
    MergeTargetInto(overlay, page, MakeTarget(), 10, 0, Text);
    MergeTargetInto(overlay, page, MakeTarget(), 0, 5, Text);
    EXPECT_EQ(overlay.Width(), 20);
    EXPECT_EQ(overlay.Pixel(12, 2), Back); // the first place left no trace
    EXPECT_EQ(overlay.Pixel(1, 6), Ring);
}

TEST(MergeTarget, PictureOfAnotherSizeIsStretchedToTheControl) {
    QImage small(2, 2, QImage::Format_RGB32);
    small.fill(platform::ToQRgb(Ring));
    small.setPixel(0, 1, platform::ToQRgb(Key));
    const Raster r = pace::TargetRaster(small, 6, 6);
    ASSERT_EQ(r.Width(), 6);
    ASSERT_EQ(r.Height(), 6);
    EXPECT_EQ(r.Pixel(0, 5), Key);
    EXPECT_EQ(r.Pixel(5, 0), Ring);
}
