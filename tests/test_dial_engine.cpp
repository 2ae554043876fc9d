// SPDX-License-Identifier: GPL-3.0-or-later
// The pendulum dial without a window: its geometry, the frames it shows against the beat
// clock, the drag of the weight and the smooth scroll it drives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pace/dial_geometry.h"
#include "pace/pictures.h"
#include "support/engine_env.h"

namespace {

constexpr int Silver = 0xC0C0C0, Light = 0xDFDFDF, Grey = 0x808080, White = 0xFFFFFF;

TEST(DialGeometry, RodTipsRunOnTheCircleAboutThePivot) {
    EXPECT_EQ(dial::RodOfFrame(50).TipX, 56);
    EXPECT_EQ(dial::RodOfFrame(50).TipY, 6);
    EXPECT_EQ(dial::RodOfFrame(0).TipX, 6);
    EXPECT_EQ(dial::RodOfFrame(0).TipY, 9); // 400 - sqrt(394^2 - 50^2) = 9.19
    EXPECT_EQ(dial::RodOfFrame(100).TipY, 9);
    EXPECT_FLOAT_EQ(dial::RodOfFrame(50).E, 391.0f / 394.0f);
    EXPECT_FLOAT_EQ(dial::RodOfFrame(0).F, 50.0f / 394.0f);
}

TEST(DialGeometry, SwingIsUprightAtBeatsAndAtItsEndsHalfwayBetween) {
    struct Case {
        int64_t t;
        int period;
        int offset;
    };
    for (const Case c :
         {Case{0, 500, 0}, Case{250, 500, 50}, Case{500, 500, 0}, Case{750, 500, -49},
          Case{1000, 500, 0}, Case{1500, 3000, 50}, Case{125, 500, 35}}) {
        EXPECT_EQ(dial::SwingOffset(c.t, c.period), c.offset) << c.t << " ms of " << c.period;
    }
    // A zero period must not turn into NaN.
    EXPECT_EQ(dial::SwingOffset(100, 0), dial::SwingOffset(100, 1));
}

TEST(DialGeometry, PointerReadings) {
    struct Case {
        int x, y;
        int frame, scale;
    };
    for (const Case c : {Case{56, 100, 56, 103}, Case{56, 396, 56, 399}, Case{0, 397, -338, 344},
                         Case{112, 397, 450, 344}, Case{56, -1, 56, 2}}) {
        const dial::PointerReading r = dial::ReadPointer(c.x, c.y);
        EXPECT_FALSE(r.OnPivot);
        EXPECT_EQ(r.Frame, c.frame) << c.x << "," << c.y;
        EXPECT_EQ(r.Scale, c.scale) << c.x << "," << c.y;
    }
    EXPECT_TRUE(dial::ReadPointer(56, 397).OnPivot);
}

class DialTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(Dial().DialFrames.size(), 101u);
        ASSERT_EQ(Dial().DialFrames[0].Width(), 113);
        ASSERT_EQ(Dial().DialFrames[100].Height(), 401);
    }
    const QImage& Shown() { return View.DialFrame; }
    bool Showing(int frame) {
        return !Shown().isNull() && Shown() == Dial().DialFrames[frame].Image();
    }
    const platform::Raster& FaceImage() { return Dial().ImageList2_MetranomFon[0]; }
    // Topmost row of column x (above the base) where the frame differs from the bare face.
    int TopmostDrawn(const platform::Raster& frame, int x) {
        for (int y = 0; y < 355; ++y)
            if (frame.Pixel(x, y) != FaceImage().Pixel(x, y)) return y;
        return -1;
    }
    void Drag(int x, int y) { Dial().Image2_MetranomMouseMove(x, y); }
};

TEST_F(DialTest, FramesFollowTheBeatClock) {
    ASSERT_EQ(Beats().Timer1_metranom.Interval(), 500);
    Beats().BeatClock = Scheduler.NowMs();
    Scheduler.Advance(250);
    EXPECT_EQ(Dial().DialFrame, 50);
    EXPECT_TRUE(Showing(100));
    Scheduler.Advance(500);
    EXPECT_EQ(Dial().DialFrame, -49);
    EXPECT_TRUE(Showing(1));
    // A new line-start beat: upright again at once.
    Beats().BeatClock = Scheduler.NowMs();
    Dial().Timer4_Metranom_RisTimer();
    EXPECT_EQ(Dial().DialFrame, 0);
    EXPECT_TRUE(Showing(50));
}

// The first pixel where two frames differ outside a change, as "x,y", or "" for none.
std::string ChangedOutside(const QImage& a, const QImage& b, const dial::Change& change) {
    for (int y = 0; y < dial::FrameHeight; ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < dial::FrameWidth; ++x) {
            if (p[x] == q[x]) continue;
            bool inside = false;
            for (int i = 0; i < change.Count && !inside; ++i) {
                const dial::Box& box = change.Boxes[i];
                inside = x >= box.Left && x < box.Right && y >= box.Top && y < box.Bottom;
            }
            if (!inside) return std::to_string(x) + "," + std::to_string(y);
        }
    }
    return "";
}

bool Inside(const dial::Box* boxes, int count, int x, int y) {
    for (int i = 0; i < count; ++i)
        if (x >= boxes[i].Left && x < boxes[i].Right && y >= boxes[i].Top && y < boxes[i].Bottom)
            return true;
    return false;
}

// The first pixel of a change, outside its sprite, where the frame is not its ground, as "x,y".
std::string NotGround(const QImage& frame, const dial::Change& change) {
    const QImage& ground = change.Ground->Image();
    for (int y = 0; y < dial::FrameHeight; ++y)
        for (int x = 0; x < dial::FrameWidth; ++x)
            if (Inside(change.Boxes, change.Count, x, y) &&
                !Inside(change.Sprite, change.SpriteCount, x, y) &&
                frame.pixel(x, y) != ground.pixel(x, y))
                return std::to_string(x) + "," + std::to_string(y);
    return "";
}

// The frame's pixels within its sprite, row by row.
std::vector<QRgb> SpritePixels(const QImage& frame, const dial::Change& change) {
    std::vector<QRgb> pixels;
    for (int i = 0; i < change.SpriteCount; ++i)
        for (int y = change.Sprite[i].Top; y < change.Sprite[i].Bottom; ++y)
            for (int x = change.Sprite[i].Left; x < change.Sprite[i].Right; ++x)
                pixels.push_back(frame.pixel(x, y));
    return pixels;
}

// A frame is drawn over the one its buffer held before, and only the change is shown again: the
// result must be the frame drawn afresh, and the frames must not differ outside the change.
// Within it the frame is the bare face but for its sprite, which is the same whenever its key
// comes again, and a key never comes again at another rate.
// Reading in page mode the pendulum wakes the program only for a frame worth showing: a step
// of a few pixels of the tip where the weight moves fast, each end of the swing, and no weight
// left standing that has moved. Followed a millisecond at a time against where the swing is.
TEST_F(DialTest, SwingWakesOnlyForFramesWorthShowing) {
    struct Case {
        int bpm;
        int maxWakes;  // a second
        int maxBehind; // frames between the one shown and where the swing is
    };
    int wakes = 0;
    const auto swing = Dial().OnSwing;
    Dial().OnSwing = [&](int64_t elapsed, int period) {
        ++wakes;
        swing(elapsed, period);
    };
    for (const Case c : {Case{30, 25, 4}, Case{60, 30, 4}, Case{120, 45, 5}, Case{240, 55, 10}}) {
        SCOPED_TRACE(std::to_string(c.bpm) + " bpm");
        const int period = 60000 / c.bpm;
        Beats().Timer1_metranom.SetInterval(period);
        Beats().Running = true;
        Beats().BeatClock = Scheduler.NowMs();
        Dial().Timer4_Metranom_Ris.SetEnabled(false);
        Dial().Timer4_Metranom_Ris.SetEnabled(true);
        Scheduler.Advance(period); // settled into its swing
        wakes = 0;
        int behind = 0, frames = View.DialFramesShown, shown = Dial().DialFrame;
        int64_t shownAt = -1, movedAt = -1, longestStill = 0, nearest = 1000;
        std::set<int> ends;
        const int swings = 4 * period; // two to each side and back
        for (int ms = 0; ms < swings; ++ms) {
            Scheduler.Advance(1);
            const int64_t now = Scheduler.NowMs();
            if (View.DialFramesShown != frames) {
                if (shownAt >= 0) nearest = std::min(nearest, now - shownAt);
                frames = View.DialFramesShown;
                shown = Dial().DialFrame;
                shownAt = now;
                movedAt = -1;
                if (shown == dial::SwingLeftEnd || shown == dial::SwingRightEnd) ends.insert(shown);
            }
            const int at = dial::SwingOffset(now - Beats().BeatClock, period);
            behind = std::max(behind, std::abs(at - shown));
            if (at != shown && movedAt < 0) movedAt = now;
            if (at != shown) longestStill = std::max(longestStill, now - movedAt);
            ASSERT_TRUE(Showing(dial::RestFrame + shown));
        }
        EXPECT_LE(wakes * 1000 / swings, c.maxWakes);
        EXPECT_LE(behind, c.maxBehind);
        EXPECT_EQ(ends.size(), 2u) << "both ends shown";
        EXPECT_GE(nearest, pace::Dial::SwingFrameMs) << "no faster than the display";
        EXPECT_LE(longestStill, dial::SwingHoldMs) << "a weight that moved stood still";
    }
    Beats().Running = false;
}

TEST_F(DialTest, FramesDrawnOverOthersAreTheFramesDrawnAfresh) {
    Dial().ShowDialFrame(50);
    std::map<uint64_t, std::vector<QRgb>> sprites;
    std::set<uint64_t> keysOfEarlierRates;
    for (const unsigned interval : {500u, 1000u, 150u, 6000u}) {
        Dial().DrawDialFrames(interval);
        std::vector<platform::Raster> fresh(dial::FrameCount,
                                            platform::Raster(dial::FrameWidth, dial::FrameHeight));
        dial::DrawFrames(fresh, interval, &FaceImage(), &Dial().ImageList3_Metranom_Podstav[0]);
        // Neighbours as the swing shows them, both ends, jumps across, one frame twice, and
        // then every frame with a fast swing's step.
        std::vector<int> order = {50, 51, 53, 56, 60, 100, 99, 0, 1, 97, 3, 50, 50, 49};
        for (int i = 0; i <= 100; i += 5)
            order.push_back(i);
        for (int i = 98; i >= 0; i -= 6)
            order.push_back(i);
        QImage before;
        for (const int i : order) {
            Dial().ShowDialFrame(i);
            ASSERT_EQ(ChangedOutside(Shown(), fresh[i].Image(), {}), "")
                << "frame " << i << " at " << interval;
            const dial::Change& change = View.DialChange;
            if (before.isNull()) {
                ASSERT_EQ(change.Count, 1);
                EXPECT_EQ(change.Boxes[0], dial::WholeFrame) << "a rate's first frame is whole";
            } else {
                ASSERT_EQ(ChangedOutside(Shown(), before, change), "")
                    << "frame " << i << " at " << interval << " changed outside its boxes";
                ASSERT_NE(change.SpriteKey, 0u);
                ASSERT_NE(change.Ground, nullptr);
                ASSERT_EQ(NotGround(Shown(), change), "") << "frame " << i << " at " << interval;
                ASSERT_FALSE(keysOfEarlierRates.count(change.SpriteKey)) << "frame " << i;
                const auto [kept, first] =
                    sprites.emplace(change.SpriteKey, SpritePixels(Shown(), change));
                ASSERT_TRUE(first || kept->second == SpritePixels(Shown(), change))
                    << "frame " << i << " at " << interval << " is not its sprite of before";
            }
            before = Shown().copy();
        }
        for (const auto& kept : sprites)
            keysOfEarlierRates.insert(kept.first);
        sprites.clear();
        // A step of the swing changes a small part of the picture, not all of it.
        Dial().ShowDialFrame(50);
        Dial().ShowDialFrame(53);
        int area = 0;
        for (int i = 0; i < View.DialChange.Count; ++i) {
            const dial::Box& b = View.DialChange.Boxes[i];
            area += (b.Right - b.Left) * (b.Bottom - b.Top);
        }
        EXPECT_LT(area, dial::FrameWidth * dial::FrameHeight / 5) << "at " << interval;
    }
}

TEST_F(DialTest, RodIsDrawnWithItsTwoBevelledEdges) {
    const platform::Raster& frame = Dial().DialFrames[50];
    // Left to right across the upright rod, away from the weight.
    const int expected[] = {White, Light, Silver, Silver, Silver, Silver, Silver, Silver, Grey, 0};
    for (int x = 51; x <= 60; ++x)
        EXPECT_EQ(frame.Pixel(x, 200), expected[x - 51]) << "x " << x;
    EXPECT_EQ(TopmostDrawn(frame, 50), 117) << "column left of the rod meets the weight first";

    // Every frame leans its rod towards its own tip.
    for (int i : {0, 25, 56, 100}) {
        const dial::Rod rod = dial::RodOfFrame(i);
        const dial::Point mid = dial::Along(rod, 60, 0); // beyond the weight, below the tip
        EXPECT_EQ(Dial().DialFrames[i].Pixel(mid.X, mid.Y), Silver) << "frame " << i;
    }
}

TEST_F(DialTest, WeightsUpperEdgeStandsAtTheRateFromThePivot) {
    Dial().DrawDialFrames(500); // rate 120
    const platform::Raster& frame = Dial().DialFrames[50];
    // The weight's outer edge starts 280 pixels above the pivot row, white, over the rod too.
    for (int x : {50, 56, 61}) {
        EXPECT_EQ(frame.Pixel(x, 117), White) << "x " << x;
        EXPECT_EQ(frame.Pixel(x, 116), x == 56 ? Silver : FaceImage().Pixel(x, 116)) << "x " << x;
    }
    EXPECT_EQ(TopmostDrawn(frame, 50), dial::PivotY - 280);
    EXPECT_EQ(frame.Pixel(56, 130), Grey) << "the weight is filled";

    // Rate 60 lifts it by 60 more pixels along the rod.
    Dial().DrawDialFrames(1000);
    EXPECT_LT(TopmostDrawn(Dial().DialFrames[50], 50), 117 - 55);

    // Above 400 the weight lies under the pivot: nothing but the rod differs from the face.
    Dial().DrawDialFrames(120);
    for (int x = 30; x < 83; ++x)
        if (x < 51 || x > 60) {
            EXPECT_EQ(TopmostDrawn(Dial().DialFrames[50], x), -1) << "x " << x;
        }
}

// Past the scale's last figure the weight sinks behind the base: the base then carries the rate
// in figures, one picture for each rate, and shows nothing on the scale's rates. Whatever rate
// sets it (a key, a drag, the dialog), the frame on show follows once the dial is redrawn.
TEST_F(DialTest, AboveTheScaleTheBaseWritesTheRate) {
    const platform::Raster plain = MakeDialBase();
    // The base's rows of the frame on show, and how many of them are the figures' light ink.
    const auto base = [&] { return View.DialFrame.copy(0, dial::BaseTop, dial::FrameWidth, 46); };
    const auto ink = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixel(x, y) == qRgb(238, 226, 196);
        return n;
    };
    ASSERT_EQ(ink(plain.Image()), 0);
    std::map<QByteArray, int> pictures; // of the base, for the rates that write one
    for (const int interval : {500, 176, 175, 133, 132, 120, 100, 60000}) {
        const int rate = 60000 / interval;
        SCOPED_TRACE(rate);
        Session().SetInterval(interval);
        Scheduler.Advance(30);
        ASSERT_EQ(View.DialFrame.size(), QSize(dial::FrameWidth, dial::FrameHeight));
        if (rate <= pace::Dial::ScaleTop) {
            EXPECT_EQ(base(), plain.Image().copy(0, 0, dial::FrameWidth, 46));
            continue;
        }
        EXPECT_GT(ink(base()), 40) << "no figures on the base";
        const QImage shown = base();
        const QByteArray bytes(reinterpret_cast<const char*>(shown.constBits()),
                               shown.sizeInBytes());
        EXPECT_TRUE(pictures.emplace(bytes, rate).second) << "the same as at " << pictures[bytes];
    }
}

TEST_F(DialTest, DragCatchesTheWeightAndSetsTheRate) {
    struct Case {
        int toX, toY;
        int interval;
    };
    // Caught at reading 130 while the rate is 120: offset 10.
    for (const Case c : {Case{56, 107, 600},    // 20 pixels farther: rate 100
                         Case{56, 147, 428}}) { // 20 nearer: rate 140
        Session().SetInterval(500);
        Dial().Image2_MetranomMouseDown(Qt::LeftButton, 56, 127);
        Drag(56, 127);
        EXPECT_EQ(Dial().DialGrip, 1);
        EXPECT_EQ(Dial().DialGripOffset, 10);
        EXPECT_EQ(Beats().Timer1_metranom.Interval(), 500);
        Drag(c.toX, c.toY);
        EXPECT_EQ(Beats().Timer1_metranom.Interval(), c.interval) << c.toX << "," << c.toY;
        EXPECT_EQ(60000 / Beats().Timer1_metranom.Interval(), 60000 / c.interval);
        Dial().Image2_MetranomMouseUp(Qt::LeftButton, c.toX, c.toY);
    }
}

TEST_F(DialTest, DragCatchesOnlyOnTheWeightAndKeepsWithinTheScale) {
    Dial().Image2_MetranomMouseDown(Qt::LeftButton, 56, 300);
    Drag(56, 300); // reading 303, far from the weight at 120
    EXPECT_EQ(Dial().DialGrip, 0);
    Drag(56, 100);
    EXPECT_EQ(Beats().Timer1_metranom.Interval(), 500)
        << "passing above the weight catches nothing";
    Drag(56, 118); // reading 121: just inside the weight's top
    EXPECT_EQ(Dial().DialGrip, 1);
    EXPECT_EQ(Dial().DialGripOffset, 1);

    Drag(56, 396); // as near the pivot as a pointer gets: reading 399, so 398
    EXPECT_EQ(Beats().Timer1_metranom.Interval(), 60000 / 398);
    Drag(56, -1); // reading 2: rate 1
    EXPECT_EQ(Beats().Timer1_metranom.Interval(), 60000);
    Drag(56, 200);
    const QImage before = Shown();
    Drag(56, -2); // reading 1 would be rate 0: ignored, frame kept
    EXPECT_EQ(Beats().Timer1_metranom.Interval(), 60000 / 202); // reading 203
    EXPECT_EQ(Shown().cacheKey(), before.cacheKey());
    Dial().Image2_MetranomMouseUp(Qt::LeftButton, 56, -2);
}

TEST_F(DialTest, DragShowsThePointersDirection) {
    Dial().Image2_MetranomMouseDown(Qt::LeftButton, 56, 200);
    struct Case {
        int x, y, frame;
    };
    for (const Case c : {Case{56, 200, 56}, Case{20, 97, 9}, Case{80, 97, 87}, Case{0, 397, 0},
                         Case{112, 397, 100}, Case{112, 0, 100}}) {
        Drag(c.x, c.y);
        EXPECT_TRUE(Showing(c.frame)) << c.x << "," << c.y << " frame " << c.frame;
    }
    // Exactly on the pivot there is no direction: nothing changes.
    Drag(56, 200);
    const int interval = Beats().Timer1_metranom.Interval();
    const qint64 key = Shown().cacheKey();
    Drag(56, 397);
    EXPECT_EQ(Shown().cacheKey(), key);
    EXPECT_EQ(Beats().Timer1_metranom.Interval(), interval);
    Dial().Image2_MetranomMouseUp(Qt::LeftButton, 56, 397);
    // Without a button held the pointer is ignored.
    Drag(0, 397);
    EXPECT_TRUE(Showing(50));
}

TEST_F(DialTest, DragSuspendsBothTimersAndRestoresTheBeatsState) {
    // Running: both come back.
    Beats().Timer1_metranom.SetEnabled(true);
    Dial().Image2_MetranomMouseDown(Qt::LeftButton, 10, 10);
    EXPECT_FALSE(Beats().Timer1_metranom.Enabled());
    EXPECT_FALSE(Dial().Timer4_Metranom_Ris.Enabled());
    Dial().Image2_MetranomMouseUp(Qt::LeftButton, 10, 10);
    EXPECT_TRUE(Beats().Timer1_metranom.Enabled());
    EXPECT_TRUE(Dial().Timer4_Metranom_Ris.Enabled());

    // Stopped: the start-up swing ends upright.
    Beats().Timer1_metranom.SetEnabled(false);
    Scheduler.Advance(250);
    EXPECT_TRUE(Showing(100));
    Dial().Image2_MetranomMouseDown(Qt::RightButton, 10, 10);
    Dial().Image2_MetranomMouseUp(Qt::RightButton, 10, 10);
    EXPECT_FALSE(Dial().Timer4_Metranom_Ris.Enabled());
    EXPECT_TRUE(Showing(50));
    Scheduler.Advance(250);
    EXPECT_TRUE(Showing(50));
}

// Folded away or minimised, the dial costs nothing: no frame is drawn, and its tick runs only for
// a strip that scrolls; back in sight it shows the frame due at once and swings on.
TEST_F(DialTest, DialOutOfSightDrawsNoFrameAndTicksOnlyForTheStrip) {
    using settings::DisplayMode;
    QByteArray words;
    for (int i = 0; i < 3000; ++i)
        words += "слово" + QByteArray::number(i) + (i % 9 == 8 ? "\n" : " ");
    ASSERT_TRUE(Session().OpenChosenFile(WriteFile("book.txt", words)));
    for (const DisplayMode mode : {DisplayMode::Page, DisplayMode::Scroll}) {
        const bool scroll = mode == DisplayMode::Scroll;
        SCOPED_TRACE(scroll ? "scroll" : "page");
        Session().SetDisplayMode(mode);
        Session().Start();
        ASSERT_TRUE(Beats().Running);
        Scheduler.Advance(100);
        Session().SetDialShown(false);
        const int frames = View.DialFramesShown;
        const int strips = View.StripUpdates;
        Scheduler.Advance(3 * Beats().Timer1_metranom.Interval());
        ASSERT_TRUE(Beats().Running);
        EXPECT_EQ(View.DialFramesShown, frames);
        EXPECT_EQ(Dial().Timer4_Metranom_Ris.Enabled(), scroll);
        EXPECT_EQ(View.StripUpdates > strips, scroll);

        Scheduler.Advance(Beats().Timer1_metranom.Interval() / 4); // off upright
        Session().SetDialShown(true);
        EXPECT_EQ(View.DialFramesShown, frames + 1) << "the frame of the moment, at once";
        EXPECT_NE(Dial().DialFrame, 0);
        EXPECT_TRUE(Showing(dial::RestFrame + Dial().DialFrame));
        EXPECT_TRUE(Dial().Timer4_Metranom_Ris.Enabled());
        Scheduler.Advance(Beats().Timer1_metranom.Interval() / 2);
        EXPECT_GT(View.DialFramesShown, frames + 1) << "it swings on";

        // Stopped out of sight, it comes back at rest and stays there.
        Session().SetDialShown(false);
        Session().Stop();
        Session().SetDialShown(true);
        EXPECT_TRUE(Showing(dial::RestFrame));
        EXPECT_FALSE(Dial().Timer4_Metranom_Ris.Enabled());
    }
}

TEST_F(DialTest, RateChangeRedrawsTheFramesOnceAfterTheDelay) {
    Scheduler.Advance(30); // the design's own redraw at start-up has passed
    EXPECT_FALSE(Dial().Timer5_Corect_Ris_Metranom.Enabled());
    Dial().Image2_MetranomMouseDown(Qt::LeftButton, 56, 127);
    Drag(56, 127);
    Drag(56, 107); // rate 100
    Dial().Image2_MetranomMouseUp(Qt::LeftButton, 56, 107);
    EXPECT_TRUE(Showing(50));
    EXPECT_EQ(TopmostDrawn(Dial().DialFrames[50], 50), 117) << "frames are not redrawn in the drag";
    Scheduler.Advance(24);
    EXPECT_EQ(TopmostDrawn(Dial().DialFrames[50], 50), 117);
    Scheduler.Advance(1);
    const int top = TopmostDrawn(Dial().DialFrames[50], 50);
    EXPECT_LT(top, 117 - 15);
    EXPECT_FALSE(Dial().Timer5_Corect_Ris_Metranom.Enabled()) << "one shot";
    // The stopped dial shows the new weight too.
    EXPECT_TRUE(Showing(50));
    platform::Raster shown;
    shown.Assign(Shown());
    EXPECT_EQ(TopmostDrawn(shown, 50), top);
}

TEST_F(DialTest, PressOfAnotherButtonDuringADragIsIgnored) {
    for (Qt::MouseButton second : {Qt::RightButton, Qt::MiddleButton}) {
        SCOPED_TRACE(int(second));
        Beats().Timer1_metranom.SetEnabled(true); // a running display
        Dial().Image2_MetranomMouseDown(Qt::LeftButton, 56, 127);
        Dial().Image2_MetranomMouseDown(second, 56, 127);
        Dial().Image2_MetranomMouseUp(second, 56, 127);
        EXPECT_TRUE(Dial().DialDragging) << "the weight is still held";
        Dial().Image2_MetranomMouseUp(Qt::LeftButton, 56, 127);
        EXPECT_FALSE(Dial().DialDragging);
        EXPECT_TRUE(Beats().Timer1_metranom.Enabled()) << "the display runs on";
        EXPECT_TRUE(Dial().Timer4_Metranom_Ris.Enabled());
    }
}

// 60 moves in a second, each changing the rate: the weight is redrawn at least 30 times.
TEST_F(DialTest, WeightFollowsAPointerThatNeverPauses) {
    Scheduler.Advance(30);
    Dial().Image2_MetranomMouseDown(Qt::LeftButton, 56, 127);
    Drag(56, 127); // catches the weight at rate 120
    int redraws = 0;
    int top = TopmostDrawn(Dial().DialFrames[50], 50);
    for (int i = 1; i <= 60; ++i) {
        Drag(56, 127 - i);
        Scheduler.Advance(1000 / 60);
        const int now = TopmostDrawn(Dial().DialFrames[50], 50);
        if (now != top) redraws += 1;
        top = now;
    }
    EXPECT_GE(redraws, 30);
    // The frame on show has the weight of the rate the pointer set.
    platform::Raster shown;
    shown.Assign(Shown());
    Dial().Image2_MetranomMouseUp(Qt::LeftButton, 56, 67);
    Scheduler.Advance(25);
    EXPECT_FALSE(Dial().Timer5_Corect_Ris_Metranom.Enabled()) << "ends with the drag";
    EXPECT_EQ(TopmostDrawn(Dial().DialFrames[50], 50), top);
}

TEST_F(DialTest, SmoothScrollRisesOnePitchPerLineAndOnlyForwards) {
    Geometry().LinePitch = 40;
    Cfg().Regim_skrol = decltype(Cfg().Regim_skrol)(1);
    Beats().Running = true;
    Beats().ScrollOffset = 0;
    Beats().BeatClock = Scheduler.NowMs();
    Scheduler.Advance(500); // one beat: half a line
    EXPECT_EQ(Beats().ScrollOffset, 20);
    Scheduler.Advance(500 + pace::Dial::SwingFrameMs); // to the first swing tick past the line
    EXPECT_EQ(Beats().ScrollOffset, 40);
    // A smaller offset (the beat reset the clock but the strip stands higher) is kept.
    Beats().ScrollOffset = 30;
    Beats().BeatClock = Scheduler.NowMs();
    Scheduler.Advance(100);
    EXPECT_EQ(Beats().ScrollOffset, 30);
    // Screen mode never scrolls.
    Cfg().Regim_skrol = decltype(Cfg().Regim_skrol)(0);
    Beats().ScrollOffset = 0;
    Scheduler.Advance(400);
    EXPECT_EQ(Beats().ScrollOffset, 0);
    Beats().Running = false;
}

} // namespace
