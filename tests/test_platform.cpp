// SPDX-License-Identifier: GPL-3.0-or-later
// The platform layer's seams: timers on the manual clock, the canvas, colours and anchors.
#include <QThread>
#include <QWidget>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>

#include <string>
#include <thread>
#include <vector>

#include "platform/color.h"
#include "platform/font.h"
#include "platform/precise_ticker.h"
#include "platform/raster.h"
#include "support/manual_scheduler.h"
#include "ui/widgets.h"

using platform::ManualScheduler;
using platform::Raster;
using platform::Timer;

// Timers run on a manual clock that moves only when a test moves it. Timers declared in a test
// body are destroyed before TearDown, so they disarm while the scheduler is still installed.
class TimerTest : public ::testing::Test {
  protected:
    void SetUp() override { sched.Install(); }
    void TearDown() override { sched.Uninstall(); }
    ManualScheduler sched;
    std::vector<std::string> log;
    // The handler keeps a reference to the timer, so the timer must stay alive as long as it can
    // fire. The logged time is the clock as seen from inside the handler.
    void Record(Timer& t) {
        t.OnTimer = [this, &t] { log.push_back(t.Name() + "@" + std::to_string(sched.NowMs())); };
    }
};

TEST_F(TimerTest, DueTicksFireInTimeOrderWithTheClockAtTheirDueTime) {
    Timer fast("fast", 300), slow("slow", 500);
    Record(fast);
    Record(slow);
    fast.SetEnabled(true);
    slow.SetEnabled(true);
    // The end of the span is included: the slow timer's second tick, due at exactly 1000, still
    // fires. Handlers see their own due time, not 1000.
    sched.Advance(1000);
    EXPECT_EQ(log, (std::vector<std::string>{"fast@300", "slow@500", "fast@600", "fast@900",
                                             "slow@1000"}));
    EXPECT_EQ(sched.NowMs(), 1000);
}

// The 400 ms counted before the timer was switched off are forgotten, not carried over: switched
// on at 800, it fires at 800 + 500 = 1300.
TEST_F(TimerTest, EnablingRestartsTheCountdownAndDisabledTimersStaySilent) {
    Timer t("t", 500);
    Record(t);
    t.SetEnabled(true);
    sched.Advance(400);
    t.SetEnabled(false);
    sched.Advance(400); // would have fired at 500
    EXPECT_TRUE(log.empty());
    t.SetEnabled(true); // at 800: next tick a full interval later
    sched.Advance(499);
    EXPECT_TRUE(log.empty());
    sched.Advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"t@1300"}));
}

// Setting the same interval or enabling twice must leave the countdown alone, or the first tick
// would come at 800 instead of 500. The real change at 600 drops the tick due at 1000 and gives
// 850 and 1100.
TEST_F(TimerTest, IntervalChangeRestartsOnlyWhenTheValueChanges) {
    Timer t("t", 500);
    Record(t);
    t.SetEnabled(true);
    sched.Advance(300);
    t.SetInterval(500); // same value: the countdown goes on
    t.SetEnabled(true); // already on: nothing restarts
    sched.Advance(200);
    ASSERT_EQ(log, (std::vector<std::string>{"t@500"}));
    sched.Advance(100);
    t.SetInterval(250); // at 600: restarts with the new period
    sched.Advance(500);
    EXPECT_EQ(log, (std::vector<std::string>{"t@500", "t@850", "t@1100"}));
}

// A handler may change its own timer while it is being fired. The beat fires at 100, spends 30 ms
// and re-arms at 130, so the next ticks come at 230 and 360, and the one after, at 490, is past
// the end. The other timer switches itself off in its first tick and must not fire again.
TEST_F(TimerTest, HandlerThatDisablesOrRestartsItselfIsObeyed) {
    Timer once("once", 25), beat("beat", 100);
    int onceCount = 0;
    once.OnTimer = [&] {
        ++onceCount;
        once.SetEnabled(false);
    };
    beat.OnTimer = [&] {
        log.push_back("beat@" + std::to_string(sched.NowMs()));
        sched.Skip(30);         // time spent inside the handler
        beat.SetEnabled(false); // then it re-arms itself: the new countdown starts now
        beat.SetEnabled(true);
    };
    once.SetEnabled(true);
    beat.SetEnabled(true);
    sched.Advance(400);
    EXPECT_EQ(onceCount, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"beat@100", "beat@230", "beat@360"}));
}

TEST_F(TimerTest, ZeroIntervalNeverFiresAndDestroyedTimersDisarm) {
    {
        Timer t("t", 0, true);
        Record(t);
        sched.Advance(1000);
        // The timer is enabled but not armed while its interval is 0. Giving it a real interval
        // arms it without another SetEnabled.
        EXPECT_FALSE(sched.IsArmed(&t));
        t.SetInterval(10);
        EXPECT_TRUE(sched.IsArmed(&t));
    }
    sched.Advance(100); // the destroyed timer must not be touched
    EXPECT_TRUE(log.empty());
}

// The slice the scheduler gives the calling thread, in ns, or -1 where the kernel does not say.
long long OwnSlice() {
    std::ifstream sched("/proc/thread-self/sched");
    for (std::string line; std::getline(sched, line);)
        if (line.rfind("se.slice", 0) == 0) return std::stoll(line.substr(line.find(':') + 1));
    return -1;
}

// Whether the kernel gives a thread the slice it asks for (custom slices came in Linux 6.12).
bool KernelGrantsSlices() {
    long long granted = -1;
    std::thread probe([&] {
        struct {
            uint32_t Size, Policy;
            uint64_t Flags;
            int32_t Nice;
            uint32_t Priority;
            uint64_t Runtime, Deadline, Period;
        } attr{};
        attr.Size = sizeof attr;
        attr.Policy = SCHED_OTHER;
        attr.Nice = ::getpriority(PRIO_PROCESS, 0);
        attr.Runtime = 200000;
        if (::syscall(SYS_sched_setattr, 0, &attr, 0) == 0) granted = OwnSlice();
    });
    probe.join();
    return granted == 200000;
}

// A thread that waits for ticks asks for the scheduler's shortest turns, so that a tick is not
// kept waiting behind busy programs' turns; its nice value is left as it was.
TEST(PreciseTickerTest, ItsThreadAsksForShortTurnsAndKeepsItsNiceValue) {
    long long before = 0, after = 0;
    int niceAfter = 0;
    QThread* thread = QThread::create([&] {
        ::setpriority(PRIO_PROCESS, 0, 5);
        before = OwnSlice();
        platform::PreciseTicker ticker([] {});
        after = OwnSlice();
        niceAfter = ::getpriority(PRIO_PROCESS, 0);
    });
    thread->start();
    ASSERT_TRUE(thread->wait(10000));
    delete thread;
    if (before < 0 || !KernelGrantsSlices()) GTEST_SKIP() << "the kernel grants no slices";
    if (before == 100000) GTEST_SKIP() << "the shortest slice already";
    EXPECT_EQ(after, 100000);
    EXPECT_EQ(niceAfter, 5);
}

// Red is in the lowest byte and blue in the highest: 128 is 0x000080, a dark red, and 8388608 is
// 0x800000, a dark blue. The round trip includes 0x123456, whose three bytes all differ.
TEST(ColorTest, BgrIntegersMapToQtColours) {
    EXPECT_EQ(platform::ToQColor(65280), QColor(0, 255, 0));
    EXPECT_EQ(platform::ToQColor(128), QColor(128, 0, 0));
    EXPECT_EQ(platform::ToQColor(8388608), QColor(0, 0, 128));
    for (int c : {0, 128, 65280, 8388608, 0x123456, 0xFFFFFF})
        EXPECT_EQ(platform::FromQColor(platform::ToQColor(c)), c);
}

// A negative height in pixels stands for size times 96 / 72. Size 10 gives 13.33, stored as -13,
// and the way back gives 9.75, so it must round to 10 and not cut down to 9.
TEST(FontTest, SizeAndHeightFollowEachOtherAtNinetySixDpi) {
    platform::Font f;
    EXPECT_EQ(f.Height, -24);
    EXPECT_EQ(f.Size(), 18);
    f.SetSize(10);
    EXPECT_EQ(f.Height, -13);
    EXPECT_EQ(f.Size(), 10);
}

TEST(RasterTest, RectangleFillsInsideOutlinesWithPenAndExcludesRightBottom) {
    Raster r(10, 10);
    r.BrushColor = platform::clBlack;
    r.FillRect(0, 0, 10, 10);
    r.BrushColor = platform::clLime;
    r.PenColor = platform::clMaroon;
    // Covers columns 2 to 5 and rows 2 to 6, with the outline inside that area.
    r.Rectangle(2, 2, 6, 7);
    EXPECT_EQ(r.Pixel(2, 2), platform::clMaroon);
    EXPECT_EQ(r.Pixel(5, 6), platform::clMaroon);
    EXPECT_EQ(r.Pixel(3, 3), platform::clLime);
    EXPECT_EQ(r.Pixel(6, 3), platform::clBlack); // right edge excluded
    EXPECT_EQ(r.Pixel(3, 7), platform::clBlack); // bottom edge excluded
    // Rectangles given bottom-up are the same rectangle.
    Raster s(10, 10);
    // This raster is never filled, so the comparison below also holds a new raster to being black.
    s.BrushColor = platform::clLime;
    s.PenColor = platform::clMaroon;
    s.Rectangle(2, 7, 6, 2);
    EXPECT_EQ(s.Image(), r.Image());
}

TEST(RasterTest, LineToStopsBeforeItsEndPointAndClipsOutside) {
    Raster r(8, 8);
    r.PenColor = platform::clWhite;
    // The start lies outside on purpose: the part from -3 to -1 is clipped and columns 0 to 4 are
    // drawn.
    r.MoveTo(-3, 2);
    r.LineTo(5, 2);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(r.Pixel(x, 2), platform::clWhite) << x;
    EXPECT_EQ(r.Pixel(5, 2), platform::clBlack);
    r.MoveTo(1, 1);
    r.LineTo(4, 4); // diagonal
    EXPECT_EQ(r.Pixel(1, 1), platform::clWhite);
    EXPECT_EQ(r.Pixel(3, 3), platform::clWhite);
    EXPECT_EQ(r.Pixel(4, 4), platform::clBlack);
    // Outside the raster Pixel gives -1, which is no colour value, so it cannot be mistaken for
    // black.
    EXPECT_EQ(r.Pixel(-1, 0), -1);
    EXPECT_EQ(r.Pixel(8, 0), -1);
}

// Source and destination overlap, so the copy must not read rows it has already overwritten. Rows
// 1 2 3 4 5 6 moved down by two become 1 2 1 2 3 4. A plain top-down copy would put 2 in the last
// row instead of 4. Moving up checks the opposite direction.
TEST(RasterTest, DrawOntoItselfMovesTheContentWithoutSmearing) {
    Raster r(4, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x)
            r.SetPixel(x, y, y + 1);
    r.Draw(0, 2, r); // down by two rows
    EXPECT_EQ(r.Pixel(0, 2), 1);
    EXPECT_EQ(r.Pixel(3, 5), 4);
    r.Draw(0, -1, r); // up by one row
    EXPECT_EQ(r.Pixel(0, 1), 1);
    EXPECT_EQ(r.Pixel(2, 4), 4);
}

TEST(RasterTest, DrawCopiesAnotherRasterCutAtTheEdges) {
    Raster src(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            src.SetPixel(x, y, 0x100 * (y + 1) + x + 1);
    // Where the source goes, and which of its pixels lands at the destination's (1, 1).
    const struct {
        // The source pixel is (1 - x, 1 - y). For the offset (1, -1) that is (0, 2), below the two
        // source rows, so the destination must stay black there.
        int x, y, sx, sy;
    } cases[] = {{0, 0, 1, 1}, {1, 1, 0, 0}, {-1, 0, 2, 1}, {1, -1, 0, 2}, {2, 2, -1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        Raster dst(4, 3);
        dst.Draw(c.x, c.y, src);
        const bool inside = c.sx >= 0 && c.sx < 3 && c.sy >= 0 && c.sy < 2;
        EXPECT_EQ(dst.Pixel(1, 1), inside ? src.Pixel(c.sx, c.sy) : platform::clBlack);
        int copied = 0;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                copied += dst.Pixel(x, y) != platform::clBlack;
        // The overlap of the two areas. For (2, 2) it is 2 columns by 1 row, so two pixels are
        // copied. Counting works because no source pixel is black.
        const int w = std::min(4, c.x + 3) - std::max(0, c.x);
        const int h = std::min(3, c.y + 2) - std::max(0, c.y);
        EXPECT_EQ(copied, std::max(0, w) * std::max(0, h)) << "nothing drawn outside the source";
    }
}

TEST(RasterTest, ResizingKeepsWhatFitsAndTransparencyDefaultsToBottomLeft) {
    Raster r(3, 3);
    r.SetPixel(1, 1, 0x123456);
    r.SetPixel(0, 2, platform::clNavy);
    // Row 2 is the bottom row here, so its first pixel gives the default transparent colour. The
    // resize below cuts that row off.
    EXPECT_EQ(r.EffectiveTransparentColor(), platform::clNavy);
    r.SetSize(5, 2);
    EXPECT_EQ(r.Width(), 5);
    EXPECT_EQ(r.Pixel(1, 1), 0x123456);
    EXPECT_EQ(r.Pixel(4, 1), platform::clBlack);
    r.SetSize(0, 2);
    EXPECT_TRUE(r.Empty());
}

TEST(AnchorLayoutTest, ControlsKeepTheirDistancesToAnchoredEdges) {
    QWidget parent;
    parent.resize(640, 434);
    // Declared after the parent, so they are destroyed before it. In the other order the parent
    // would delete widgets that live on the stack.
    QWidget right(&parent), both(&parent), bottomRight(&parent);
    right.setGeometry(496, 0, 144, 415);
    both.setGeometry(0, 304, 497, 111);
    bottomRight.setGeometry(440, 296, 75, 25);
    ui::AnchorLayout layout;
    layout.SetInitialSize(640, 434);
    layout.Add(&right, ui::akTop | ui::akRight | ui::akBottom);
    layout.Add(&both, ui::akLeft | ui::akRight | ui::akBottom);
    layout.Add(&bottomRight, ui::akRight | ui::akBottom);
    // The window grows by 160 x 100. A control tied to one edge of a direction moves with it (440
    // becomes 600), and one tied to both stretches (497 becomes 657).
    layout.Resize(&parent, 800, 534); // hidden parent: layout must not wait for a show
    EXPECT_EQ(right.geometry(), QRect(656, 0, 144, 515));
    EXPECT_EQ(both.geometry(), QRect(0, 404, 657, 111));
    EXPECT_EQ(bottomRight.geometry(), QRect(600, 396, 75, 25));
    // Going back must give the starting geometry exactly, with no drift from the step in between.
    layout.Resize(&parent, 640, 434);
    EXPECT_EQ(right.geometry(), QRect(496, 0, 144, 415));
}
