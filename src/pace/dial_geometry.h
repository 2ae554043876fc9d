// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {
class Raster;
}

// Geometry of the pendulum dial, in pixels of its 113 x 401 picture. The rod hangs from the
// pivot (56, 397); its tip runs on a circle of radius 394 about a point 3 pixels below the pivot,
// one frame per tip column. All results are truncated toward zero, in single precision.
namespace dial {

constexpr int FrameCount = 101;
constexpr int RestFrame = 50;
constexpr int FrameWidth = 113;
constexpr int FrameHeight = 401;
constexpr int PivotX = 56;
constexpr int PivotY = 397;

struct Point {
    int X = 0;
    int Y = 0;
    bool operator==(const Point&) const = default;
};

// A part of the picture: right and bottom excluded, as the raster's rectangles.
struct Box {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool Empty() const { return Right <= Left || Bottom <= Top; }
    bool operator==(const Box&) const = default;
};
constexpr Box WholeFrame{0, 0, FrameWidth, FrameHeight};
// The base covers every row from here down, the same in every frame.
constexpr int BaseTop = 355;

// Where a rod lies, band by band of rows: a leaning rod crosses each band in a few columns.
constexpr int BandHeight = 16;
constexpr int BandCount = (FrameHeight + BandHeight - 1) / BandHeight;
struct Bands {
    int Left[BandCount];
    int Right[BandCount]; // excluded; not above Left where the band is untouched
};

// A frame to be drawn when it is called.
using FrameSource = std::function<const platform::Raster&()>;

// A part of the picture as boxes that do not overlap.
struct Change {
    int Count = 0;
    Box Boxes[BandCount];
    // Within Boxes the frame is its ground, but for its sprite: the boxes where its rod lies,
    // whose pixels are the same whenever SpriteKey comes again. A display may keep them and copy
    // them instead of taking them from the frame. SpriteKey 0: no sprite; take the frame.
    uint64_t SpriteKey = 0;
    const platform::Raster* Ground = nullptr;
    int SpriteCount = 0;
    Box Sprite[BandCount];
    static Change Whole() {
        Change c;
        c.Boxes[c.Count++] = WholeFrame;
        return c;
    }
};

struct Rod {
    int TipX = 0;
    int TipY = 0;
    float F = 0; // x component of the direction tip -> pivot
    float E = 0; // y component
};

Rod RodOfFrame(int frame);

// The point at distance d from the pivot towards the tip and w across the rod.
Point Along(const Rod& rod, float d, float w);
// The point j steps across the rod from (x, y), shifted by (sx, sy) afterwards.
Point Across(const Rod& rod, int x, int y, float j, int sx = 0, int sy = 0);

// The frame offset (-49 .. 50) shown t ms after a line-start beat for a beat period in ms.
int SwingOffset(int64_t elapsedMs, int periodMs);
// Pixels the scrolling strip has risen t ms after a line-start beat.
int ScrollRise(int64_t elapsedMs, int periodMs, int linePitch);

// The swing's ends: SwingOffset never goes beyond them.
constexpr int SwingLeftEnd = -49;
constexpr int SwingRightEnd = 50;
// Left to itself the pendulum is shown in steps of this many frames (a pixel of the rod's tip
// each): a frame for every pixel would wake the program most often where the weight moves
// slowest and the eye needs them least. Its ends are always shown, and a weight that moved is
// shown within SwingHoldMs.
constexpr int SwingStep = 5;
constexpr int SwingHoldMs = 50;
// Whether offset k is worth showing over the offset shown sinceMs ago.
bool SwingFrameDue(int shown, int k, int64_t sinceMs);
// Ms from elapsedMs (since a line-start beat) to the first moment, minMs at the earliest, at
// which a frame is due over the offset shown sinceMs ago; 4 x SwingHoldMs when none is due before.
int NextSwingFrameMs(int64_t elapsedMs, int periodMs, int shown, int64_t sinceMs, int minMs);

// What the pointer at (x, y) says during a drag.
struct PointerReading {
    bool OnPivot = false; // no direction: the pointer is exactly on the pivot
    int Frame = 0;        // frame index in the pointer's direction; may lie outside 0..100
    int Scale = 0;        // scale reading at the pointer: 400 minus its distance from the pivot
};
PointerReading ReadPointer(int x, int y);

// Where frame i differs from the bare face at a rate of b beats a minute, the base not drawn.
Bands RodBands(int frame, int b);

// Draws every frame for the beat period interval (ms): face, rod, weight, base.
void DrawFrames(std::vector<platform::Raster>& frames, unsigned interval,
                const platform::Raster* face, const platform::Raster* base);

} // namespace dial
